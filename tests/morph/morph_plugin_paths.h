// Driving a morph plug-in library the way a host does, for the tests of
// every morph plug-in: one loaded library per name, and frames rendered
// through any of the three call paths with a chosen thread count.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

// The library build/plugins/<name>.so, loaded once for the test program.
inline const LoadedPlugin& loadedMorphPlugin(const std::string& name) {
    static std::map<std::string, LoadedPlugin> loaded;
    auto found = loaded.find(name);
    if (found != loaded.end())
        return found->second;
    LoadedPlugin p;
    std::string error;
    if (!loadPlugin(pluginPath(name), &p, &error))
        ADD_FAILURE() << error;
    return loaded.emplace(name, p).first->second;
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

// The same instance state gives the same frames through every call path,
// with the host's output apart from or on its input (the fused and the
// separate cross-fade), and with 1 or 8 threads.
inline void expectSameFramesOnEveryPath(const LoadedPlugin& plugin, const RenderCase& c, int frames = 3) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                    << c.orientation);
    const CallPath reference{FF_PROCESSFRAMEMULTI, false};
    const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                 {{FF_PROCESSFRAMECOPY, false}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 1}};
    const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
    const Rendering expected = renderOnFreshThread(plugin, c, reference, 8, frames, input);
    ASSERT_EQ(expected.results, std::vector<uint32_t>(frames + 1, FF_SUCCESS));
    for (const auto& frame : expected.frames)
        EXPECT_NE(frame, input);
    for (const auto& [path, threads] : variants) {
        SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ") << threads
                                        << " threads");
        const Rendering r = renderOnFreshThread(plugin, c, path, threads, frames, input);
        EXPECT_EQ(r.results, expected.results);
        for (int i = 0; i < frames && i < int(r.frames.size()); ++i)
            EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
    }
}

// Sizes and depths instantiate must refuse or accept, the same for every
// morph plug-in: the engine indexes sides up to 32768 pixels and needs at
// least one map pixel each way.
inline void expectEngineSizeLimits(const LoadedPlugin& plugin) {
    struct Case {
        uint32_t w, h, depth;
        bool accepted;
    };
    const Case cases[] = {
        {0, 480, 2, false},  {640, 0, 2, false},  {32769, 16, 2, false}, {16, 32769, 1, false},
        {5000, 3, 2, false}, {3, 5000, 1, false}, {640, 480, 0, false},  {640, 480, 3, false},
        {32768, 4, 2, true}, {4, 32768, 1, true}, {5000, 7, 2, true},    {4097, 4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth);
        VideoInfoStruct vi{c.w, c.h, c.depth, 1};
        const uintptr_t r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi));
        if (!c.accepted) {
            EXPECT_EQ(r, uintptr_t(-1));
            continue;
        }
        ASSERT_NE(r, uintptr_t(-1));
        auto* instance = reinterpret_cast<FFInstanceID>(r);
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(int(c.w), int(c.h), bpp);
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), int(c.w), int(c.h), bpp), FF_SUCCESS);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

// What a morph plug-in declares of itself: its own identity and texts, and
// the parameter table all four share.
struct MorphIdentity {
    const char* uniqueId;
    const char* name;
    uint32_t minorVersion;
    const char* description;
};

// Test names and messages show the plug-in's name.
inline void PrintTo(const MorphIdentity& id, std::ostream* os) {
    *os << id.name;
}

inline void expectMorphDeclarations(const LoadedPlugin& plugin, const MorphIdentity& id) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajorVersion, 1u);
    EXPECT_EQ(info->apiMinorVersion, 0u);
    EXPECT_EQ(std::memcmp(info->uniqueId, id.uniqueId, 4), 0);
    char name[16] = {};  // zero-padded to 16
    std::memcpy(name, id.name, std::min(std::strlen(id.name), sizeof name));
    EXPECT_EQ(std::memcmp(info->pluginName, name, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);

    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, id.minorVersion);
    EXPECT_STREQ(extended->description, id.description);
    const std::string aboutStart = std::string(id.name) + " - Version 3.x - ";
    EXPECT_EQ(std::string(extended->about).rfind(aboutStart, 0), 0u) << extended->about;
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
