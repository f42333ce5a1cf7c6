// Checks every plug-in's tests share: its declarations, the same frames
// through every call path a host may take and with any number of threads,
// and the input given back at "FX Amount" 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

// The library of build/plugins/<name>.so, loaded once for the test program;
// a test failure and an empty record when it cannot be loaded.
const LoadedPlugin& sharedPlugin(const std::string& name);

// A fixture over one plug-in library of the build.
class PluginTest : public testing::Test {
protected:
    explicit PluginTest(const char* name) : plugin(sharedPlugin(name)) {}
    void SetUp() override { ASSERT_NE(plugin.plugMain, nullptr); }
    const LoadedPlugin& plugin;
};

// Checks the information records: FreeFrame 1.0, an effect, the identifier
// and the zero-padded name, version 3.<minorVersion>, an about text that
// begins "<name> - Version 3.x - ", no extended data. Answers the extended
// record (null after a failure) for the plug-in's own texts.
const PlugExtendedInfoStruct* expectIdentity(const LoadedPlugin& plugin, const char* uniqueId, const char* name,
                                             uint32_t minorVersion);

// Checks the plug-in's parameter count, names and defaults against the list.
void expectParameters(const LoadedPlugin& plugin, const std::vector<std::pair<std::string, float>>& params);

// One frame size and bit depth for instance creation, and whether the
// plug-in accepts it.
struct SizeCase {
    uint32_t w, h, depth;
    bool accepted;
};

// Expects FF_FAIL (every bit set) for each refused case; an accepted one gets
// `created` (when given), renders one frame through code 16 and is destroyed.
void expectInstantiateAnswers(const LoadedPlugin& plugin, const std::vector<SizeCase>& cases,
                              const std::function<void(FFInstanceID)>& created = {});

struct RenderCase {
    uint32_t width, height, depth, orientation;
    std::vector<std::pair<uint32_t, float>> params;  // parameter index and value, set after creation
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;  // one per frame, then the destruction's
};

// A call path: the function code, and for codes 14 and 16 whether the host's
// output is its input buffer.
struct CallPath {
    uint32_t code;
    bool inPlace;
};

// Code 16 into a separate output with 8 threads, the reference, and the
// other paths and thread counts whose frames must equal it.
inline constexpr CallPath kReferencePath{16, false};
inline constexpr int kReferenceThreads = 8;
extern const std::pair<CallPath, int> kOtherPathsAndThreads[8];

// Parameter settings (index, value) applied before one frame.
using FrameSettings = std::vector<std::pair<uint32_t, float>>;

// Creates the instance on a fresh thread, where the random generator starts
// at 1, so every call gets the same state; then renders one frame of each
// input through one call path with the given OpenMP thread count, applying
// perFrame[i] (when given) before frame i.
Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              const std::vector<std::vector<uint8_t>>& inputs,
                              const std::vector<FrameSettings>& perFrame = {});
// The same on the calling thread, whose random generator the caller answers for.
Rendering renderOnThisThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                             const std::vector<std::vector<uint8_t>>& inputs,
                             const std::vector<FrameSettings>& perFrame = {});
// The same with `count` frames of one input.
Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              int count, const std::vector<uint8_t>& input);

// `count` different test pictures of the case's size and depth.
std::vector<std::vector<uint8_t>> differentTestFrames(const RenderCase& c, int count);

// Renders `count` frames of the input through the reference path and every
// other path and thread count, and expects the same results and bytes from
// each. Answers the reference rendering.
Rendering expectSameFramesOnEveryPath(const LoadedPlugin& plugin, const RenderCase& c, int count,
                                      const std::vector<uint8_t>& input);
// The same with one frame of each input.
Rendering expectSameFramesOnEveryPath(const LoadedPlugin& plugin, const RenderCase& c,
                                      const std::vector<std::vector<uint8_t>>& inputs);

// With "FX Amount" (parameter fxIndex) at 0 every frame is the input, through
// code 16 and in place.
void expectInputBackAtZeroFxAmount(const LoadedPlugin& plugin, uint32_t fxIndex, uint32_t width, uint32_t height,
                                   uint32_t depth);
