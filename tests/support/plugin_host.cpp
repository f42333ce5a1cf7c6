/*
 * Host-side helpers for the tests. They build a plug-in's library path and look up its symbols,
 * redirect standard error into a temporary file and parse it into report lines, and make
 * repeatable test frames. They also provide a shared loader, a rendering that applies one settings
 * list per frame, and a single check of the declarations that returns the description text.
 * startCapture must be followed by finishCapture, which restores standard error.
 */
#include "tests/support/plugin_host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#ifndef XOL_PLUGIN_DIR
#error "XOL_PLUGIN_DIR must name the build's plug-in folder"
#endif

// For example, the name "spheres" gives XOL_PLUGIN_DIR followed by "/spheres.so".
std::string pluginPath(const std::string& name) {
    return std::string(XOL_PLUGIN_DIR) + "/" + name + ".so";
}

void* pluginSymbol(const LoadedPlugin& plugin, const char* name) {
    return dlsym(plugin.library, name);
}

void startCapture(ReportCapture* capture) {
    // mkstemp replaces the six X's and opens the file; the name is stored before the local array
    // goes out of scope.
    char name[] = "/tmp/xol-reports-XXXXXX";
    capture->captureFd = mkstemp(name);
    capture->file = name;
    // Flushing first sends text already buffered to the old standard error rather than into the
    // capture file.
    std::fflush(stderr);
    capture->savedFd = dup(2);
    dup2(capture->captureFd, 2);
}

std::vector<ErrorReportLine> finishCapture(ReportCapture* capture) {
    // Flushing before restoring makes sure everything written while capturing reaches the file.
    std::fflush(stderr);
    dup2(capture->savedFd, 2);
    close(capture->savedFd);
    close(capture->captureFd);
    std::vector<ErrorReportLine> reports;
    std::ifstream in(capture->file);
    std::string line;
    while (std::getline(in, line)) {
        // Each line is split at its first ": ", and lines without one are skipped; for example,
        // "warp: too wide" becomes {"warp", "too wide"}.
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
    // A linear congruential generator whose start is mixed from the seed; each byte takes the top
    // 8 bits of the next state, since the low bits of such a generator repeat quickly. The same
    // seed always gives the same frame.
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : frame) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return frame;
}

const LoadedPlugin& sharedPlugin(const std::string& name) {
    static std::map<std::string, LoadedPlugin> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        LoadedPlugin p;
        std::string error;
        // A failed load is still stored, so later calls get the same empty record without loading
        // again.
        if (!loadPlugin(pluginPath(name), &p, &error))
            ADD_FAILURE() << error;
        found = loaded.emplace(name, p).first;
    }
    return found->second;
}

Rendering renderOnFreshThread(const LoadedPlugin& plugin, const VideoInfoStruct& videoInfo,
                              const std::vector<FrameSettings>& perFrame, CallPath path, int threads,
                              const std::vector<uint8_t>& input) {
    Rendering out;
    std::thread worker([&] {
        omp_set_num_threads(threads);
        FFInstanceID instance = instantiatePlugin(plugin, videoInfo.frameWidth, videoInfo.frameHeight,
                                                  videoInfo.bitDepth, videoInfo.orientation);
        if (!instance) {
            out.results.push_back(FF_FAIL);
            return;
        }
        const int w = int(videoInfo.frameWidth), h = int(videoInfo.frameHeight);
        const int bpp = videoInfo.bitDepth == 2 ? 4 : 3;
        // One frame is rendered per settings entry, not per input, and each starts from the same
        // input; an empty list yields only the destruction result.
        for (const FrameSettings& settings : perFrame) {
            for (const auto& [index, value] : settings)
                setParameter(plugin, instance, index, value);
            std::vector<uint8_t> frame = input;
            if (path.code == FF_PROCESSFRAME) {
                out.results.push_back(processInPlace(plugin, instance, frame.data()));
            } else if (path.code == FF_PROCESSFRAMECOPY) {
                // The copy path always reads the untouched input, whatever path.inPlace says.
                out.results.push_back(processCopy(plugin, instance, input.data(), frame.data()));
            } else {
                const uint8_t* source = path.inPlace ? frame.data() : input.data();
                out.results.push_back(processMulti(plugin, instance, source, frame.data(), w, h, bpp));
            }
            out.frames.push_back(std::move(frame));
        }
        out.results.push_back(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance));
    });
    worker.join();
    return out;
}

std::string expectDeclarations(const LoadedPlugin& plugin, const ExpectedDeclarations& expected) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    // Without both records there is nothing to check, and the answer is an empty description.
    if (!info || !extended) {
        ADD_FAILURE() << "no info records";
        return {};
    }
    EXPECT_EQ(info->apiMajorVersion, 1u);
    EXPECT_EQ(info->apiMinorVersion, 0u);
    EXPECT_EQ(std::memcmp(info->uniqueId, expected.uniqueId, 4), 0);
    char name[16] = {};  // zero-padded to 16
    std::memcpy(name, expected.name, std::min(sizeof name, std::strlen(expected.name)));
    EXPECT_EQ(std::memcmp(info->pluginName, name, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);

    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, expected.minorVersion);
    const std::string aboutStart = std::string(expected.name) + " - Version 3.x - ";
    EXPECT_EQ(std::string(extended->about).rfind(aboutStart, 0), 0u) << extended->about;
    EXPECT_EQ(extended->extendedDataSize, 0u);
    EXPECT_EQ(extended->extendedDataBlock, nullptr);

    // This is EXPECT rather than ASSERT, so names and defaults are still queried for every
    // expected parameter even when the counts differ.
    EXPECT_EQ(parameterCount(plugin), expected.params.size());
    for (uint32_t i = 0; i < expected.params.size(); ++i) {
        EXPECT_EQ(parameterName(plugin, i), expected.params[i].first) << i;
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, expected.params[i].second) << expected.params[i].first;
    }
    // A null description is answered as an empty string.
    return extended->description ? extended->description : "";
}
