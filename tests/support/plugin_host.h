// A small FreeFrame host for tests: the host calls of the shared host library,
// plus the test plug-in's hooks and capture of the error reports a plug-in writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
