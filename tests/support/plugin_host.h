// A small FreeFrame host for tests: the host calls of the shared host library,
// plus the test plug-in's hooks and capture of the error reports a plug-in writes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/ff_records.h"
#include "tools/host_lib/ff_host.h"

// Path of build/plugins/<name>.so in this build tree.
std::string pluginPath(const std::string& name);

// Looks up another exported symbol (the test plug-in's hooks); null if absent.
void* pluginSymbol(const LoadedPlugin& plugin, const char* name);

// One error report, as the plug-in wrote it to standard error.
struct ErrorReportLine {
    std::string caption;
    std::string text;
};

// Captures standard error from construction to finish(); the lines of the
// form "<caption>: <text>" come back as reports.
struct ReportCapture {
    int savedFd = -1;
    int captureFd = -1;
    std::string file;
};
void startCapture(ReportCapture* capture);
std::vector<ErrorReportLine> finishCapture(ReportCapture* capture);

// A deterministic test picture with varied bytes in every channel.
std::vector<uint8_t> makeTestFrame(int width, int height, int bytesPerPixel, uint32_t seed = 1);

// The named plug-in of this build, loaded once per test program; a load that
// fails is a test failure and leaves plugMain null.
const LoadedPlugin& sharedPlugin(const std::string& name);

// A fixture for the tests of one plug-in of this build, loaded once:
// `inline constexpr char kName[] = "..."; using MyPlugin = PluginFixture<kName>;`
template <const char* Name>
class PluginFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin.plugMain, nullptr); }
    const LoadedPlugin& plugin = sharedPlugin(Name);
};

// What a plug-in declares: identity, minor version and parameter table.
struct ExpectedDeclarations {
    const char* uniqueId;
    const char* name;
    uint32_t minorVersion;
    std::vector<std::pair<const char*, float>> params;  // names and defaults, in order
};

// Checks the info records (the about text starts "<name> - Version 3.x - ")
// and every parameter's name and default; answers the description.
std::string expectDeclarations(const LoadedPlugin& plugin, const ExpectedDeclarations& expected);

// Parameter settings (index, value) applied before one frame.
using FrameSettings = std::vector<std::pair<uint32_t, float>>;

// A call path: the function code, and for code 16 whether the host's output
// is its input buffer.
struct CallPath {
    uint32_t code;
    bool inPlace;
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;  // one per frame, then the destruction's
};

// Creates an instance on a fresh thread, where the plug-in's random
// generator starts afresh, so every run draws the same numbers; renders one
// frame of `input` per entry of perFrame (its settings applied first)
// through one call path with the given OpenMP thread count; destroys the
// instance. A refused instance gives the single result FF_FAIL.
Rendering renderOnFreshThread(const LoadedPlugin& plugin, const VideoInfoStruct& videoInfo,
                              const std::vector<FrameSettings>& perFrame, CallPath path, int threads,
                              const std::vector<uint8_t>& input);
