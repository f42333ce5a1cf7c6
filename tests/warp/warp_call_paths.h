// Helpers for the warp plug-in tests: a plug-in loaded once per test
// program, and frames rendered through one call path with a given number
// of threads, so tests can compare the paths byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

inline const LoadedPlugin& warpPlugin(const std::string& name) {
    static std::map<std::string, LoadedPlugin> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        LoadedPlugin p;
        std::string error;
        if (!loadPlugin(pluginPath(name), &p, &error))
            ADD_FAILURE() << error;
        found = loaded.emplace(name, p).first;
    }
    return found->second;
}

struct WarpRenderCase {
    uint32_t width, height, depth;
    std::vector<std::pair<uint32_t, float>> params;
};

// A call path: the function code, and for code 16 whether the host's output
// buffer is its input buffer.
struct WarpCallPath {
    uint32_t code;
    bool inPlace;
};

struct WarpRendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;  // one per frame, then the destruction's
};

// Creates an instance on a fresh thread with `threads` OpenMP threads and
// renders one frame of every input through `path`.
inline WarpRendering renderWarpFrames(const LoadedPlugin& plugin, const WarpRenderCase& c, WarpCallPath path,
                                      int threads, const std::vector<std::vector<uint8_t>>& inputs) {
    WarpRendering out;
    std::thread worker([&] {
        omp_set_num_threads(threads);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth);
        if (!instance) {
            out.results.push_back(FF_FAIL);
            return;
        }
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const int w = int(c.width), h = int(c.height), bpp = c.depth == 2 ? 4 : 3;
        for (const std::vector<uint8_t>& input : inputs) {
            std::vector<uint8_t> frame = input;
            if (path.code == FF_PROCESSFRAME) {
                out.results.push_back(processInPlace(plugin, instance, frame.data()));
            } else if (path.code == FF_PROCESSFRAMECOPY) {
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

// Every call path, in place or not, with 1 and 8 threads, gives the frames
// that code 16 gives with 8 threads; returns those frames.
inline std::vector<std::vector<uint8_t>> expectSameFramesOnEveryPath(const LoadedPlugin& plugin,
                                                                     const WarpRenderCase& c, int frameCount) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
    const int bpp = c.depth == 2 ? 4 : 3;
    std::vector<std::vector<uint8_t>> inputs;
    for (int i = 0; i < frameCount; ++i)
        inputs.push_back(makeTestFrame(int(c.width), int(c.height), bpp, uint32_t(i + 1)));
    const WarpRendering expected = renderWarpFrames(plugin, c, {FF_PROCESSFRAMEMULTI, false}, 8, inputs);
    EXPECT_EQ(expected.results, std::vector<uint32_t>(frameCount + 1, FF_SUCCESS));
    const std::pair<WarpCallPath, int> variants[] = {
        {{FF_PROCESSFRAME, false}, 8},      {{FF_PROCESSFRAMECOPY, false}, 8}, {{FF_PROCESSFRAMEMULTI, true}, 8},
        {{FF_PROCESSFRAMEMULTI, false}, 1}, {{FF_PROCESSFRAMEMULTI, true}, 1}, {{FF_PROCESSFRAME, false}, 1}};
    for (const auto& [path, threads] : variants) {
        SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ") << threads
                                        << " threads");
        const WarpRendering r = renderWarpFrames(plugin, c, path, threads, inputs);
        EXPECT_EQ(r.results, expected.results);
        for (size_t i = 0; i < r.frames.size() && i < expected.frames.size(); ++i)
            EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
    }
    return expected.frames;
}

// The four-character identifier, the name field, the version and the texts.
inline void expectIdentity(const LoadedPlugin& plugin, const char* id, const char* name, uint32_t minor,
                           const char* description, const std::string& aboutStart) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::memcmp(info->uniqueId, id, 4), 0);
    char field[16] = {};
    std::memcpy(field, name, strnlen(name, 16));
    EXPECT_EQ(std::memcmp(info->pluginName, field, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);
    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, minor);
    EXPECT_STREQ(extended->description, description);
    EXPECT_EQ(std::string(extended->about).rfind(aboutStart + " - ", 0), 0u) << extended->about;
}

inline void expectParameters(const LoadedPlugin& plugin, const std::vector<std::pair<std::string, float>>& params) {
    ASSERT_EQ(parameterCount(plugin), params.size());
    for (uint32_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(parameterName(plugin, i), params[i].first) << i;
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, params[i].second) << params[i].first;
    }
}

// A host slot with smaller pixels than the instance's: 3-byte pixels render
// as in a 24-bit instance; smaller ones have no picture, so the call fails
// with a report and leaves the output untouched.
inline void expectSmallerPixelSlotsHandled(const LoadedPlugin& plugin,
                                           const std::vector<std::pair<uint32_t, float>>& params) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 3);
    std::vector<uint8_t> expected(input.size()), output(input.size());
    FFInstanceID instance24 = instantiatePlugin(plugin, w, h, 1);
    FFInstanceID instance32 = instantiatePlugin(plugin, w, h, 2);
    ASSERT_TRUE(instance24 && instance32);
    for (FFInstanceID instance : {instance24, instance32})
        for (const auto& [index, value] : params)
            setParameter(plugin, instance, index, value);
    ASSERT_EQ(processMulti(plugin, instance24, input.data(), expected.data(), w, h, 3), FF_SUCCESS);
    ASSERT_EQ(processMulti(plugin, instance32, input.data(), output.data(), w, h, 3), FF_SUCCESS);
    EXPECT_EQ(output, expected);

    for (int bpp : {0, 1, 2}) {
        std::vector<uint8_t> untouched(size_t(w) * h * 4, 0x5A);
        ReportCapture capture;
        startCapture(&capture);
        EXPECT_EQ(processMulti(plugin, instance32, input.data(), untouched.data(), w, h, bpp), FF_FAIL) << bpp;
        const std::vector<ErrorReportLine> reports = finishCapture(&capture);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].caption, "Xol_Multi");
        EXPECT_EQ(reports[0].text, "Error: No valid input data present");
        EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0x5A; })) << bpp;
    }
    for (FFInstanceID instance : {instance24, instance32})
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}
