#include "tests/support/plugin_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#ifndef XOL_PLUGIN_DIR
#error "XOL_PLUGIN_DIR must name the build's plug-in folder"
#endif

std::string pluginPath(const std::string& name) {
    return std::string(XOL_PLUGIN_DIR) + "/" + name + ".so";
}

void* pluginSymbol(const LoadedPlugin& plugin, const char* name) {
    return dlsym(plugin.library, name);
}

void startCapture(ReportCapture* capture) {
    char name[] = "/tmp/xol-reports-XXXXXX";
    capture->captureFd = mkstemp(name);
    capture->file = name;
    std::fflush(stderr);
    capture->savedFd = dup(2);
    dup2(capture->captureFd, 2);
}

std::vector<ErrorReportLine> finishCapture(ReportCapture* capture) {
    std::fflush(stderr);
    dup2(capture->savedFd, 2);
    close(capture->savedFd);
    close(capture->captureFd);
    std::vector<ErrorReportLine> reports;
    std::ifstream in(capture->file);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        reports.push_back({line.substr(0, colon), line.substr(colon + 2)});
    }
    std::remove(capture->file.c_str());
    return reports;
}

std::vector<uint8_t> makeTestFrame(int width, int height, int bytesPerPixel, uint32_t seed) {
    std::vector<uint8_t> frame(size_t(width) * height * bytesPerPixel);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : frame) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return frame;
}
