// Checks every morph plug-in must pass as a host sees it: its declarations,
// and the same frames through each call path a host may use and with any
// OpenMP thread count.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

// The plug-in library of that name in this build, loaded once per test program.
inline const LoadedPlugin& loadedPlugin(const std::string& name) {
    static std::map<std::string, LoadedPlugin> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        LoadedPlugin p;
        std::string error;
        if (!loadPlugin(pluginPath(name), &p, &error))
            ADD_FAILURE() << error;
        it = loaded.emplace(name, p).first;
    }
    return it->second;
}

struct MorphIdentity {
    const char* uniqueId;
    const char* name;
    uint32_t minorVersion;
    const char* description;
};

// Identity, version, texts, and the 13 parameters all morph plug-ins share.
inline void expectMorphDeclarations(const LoadedPlugin& plugin, const MorphIdentity& id) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajorVersion, 1u);
    EXPECT_EQ(info->apiMinorVersion, 0u);
    EXPECT_EQ(std::memcmp(info->uniqueId, id.uniqueId, 4), 0);
    char name[16] = {};  // zero-padded to 16
    std::memcpy(name, id.name, std::strlen(id.name));
    EXPECT_EQ(std::memcmp(info->pluginName, name, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);

    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, id.minorVersion);
    EXPECT_STREQ(extended->description, id.description);
    const std::string aboutPrefix = std::string(id.name) + " - Version 3.x - ";
    EXPECT_EQ(std::string(extended->about).rfind(aboutPrefix, 0), 0u) << extended->about;
    EXPECT_EQ(extended->extendedDataSize, 0u);
    EXPECT_EQ(extended->extendedDataBlock, nullptr);

    const std::pair<const char*, float> params[] = {
        {"Map Blend", 0.2f},    {"Swirler Map", 0.51f}, {"Scale X", 0.5f},     {"Scale Y", 0.854f},
        {"Offset X", 0.5f},     {"Offset Y", 0.5f},     {"CosX SinX", 0.0f},   {"SinY SinY", 0.0f},
        {"Transpose X", 0.55f}, {"Transpose Y", 0.55f}, {"Shade Amount", 0.75f}, {"Alpha Shade", 0.0f},
        {"FX Amount", 1.0f}};
    ASSERT_EQ(parameterCount(plugin), 13u);
    for (uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(parameterName(plugin, i), params[i].first) << i;
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, params[i].second) << params[i].first;
    }
}

struct RenderCase {
    uint32_t width, height, depth, orientation;
    std::vector<std::pair<uint32_t, float>> params;
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;
};

// A call path: the function code, and for code 16 whether the host's output
// is its input buffer.
struct CallPath {
    uint32_t code;
    bool inPlace;
};

// Creates the instance on a fresh thread, where the random generator starts
// at 1, so every call gets the same maps; then renders `count` frames of the
// same input through one call path with the given OpenMP thread count.
inline Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                                     int count, const std::vector<uint8_t>& input) {
    Rendering out;
    std::thread worker([&] {
        omp_set_num_threads(threads);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth, c.orientation);
        if (!instance) {
            out.results.push_back(FF_FAIL);
            return;
        }
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const int w = int(c.width), h = int(c.height), bpp = c.depth == 2 ? 4 : 3;
        for (int i = 0; i < count; ++i) {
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

// Renders three frames of each case through code 16 with 8 threads, then
// through codes 3 and 14, code 16 in place, and with 1 thread, and expects
// the same results and bytes every time (and frames that differ from the input).
inline void expectSameFramesOnEveryCallPath(const LoadedPlugin& plugin, std::span<const RenderCase> cases) {
    const CallPath reference{FF_PROCESSFRAMEMULTI, false};
    const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                 {{FF_PROCESSFRAMECOPY, false}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 1}};
    const int frames = 3;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                        << c.orientation);
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
        const Rendering expected = renderOnFreshThread(plugin, c, reference, 8, frames, input);
        ASSERT_EQ(expected.results, std::vector<uint32_t>(frames + 1, FF_SUCCESS));
        for (const auto& frame : expected.frames)
            EXPECT_NE(frame, input);
        for (const auto& [path, threads] : variants) {
            SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ")
                                            << threads << " threads");
            const Rendering r = renderOnFreshThread(plugin, c, path, threads, frames, input);
            EXPECT_EQ(r.results, expected.results);
            for (int i = 0; i < frames; ++i)
                EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
        }
    }
}
