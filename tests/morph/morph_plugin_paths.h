// What the tests of every morph plug-in share, on top of the checks all
// plug-ins share: the declarations the four have in common, the sizes the
// engine refuses, and frames that must differ from the input and match on
// every call path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/support/plugin_checks.h"

inline const LoadedPlugin& loadedMorphPlugin(const std::string& name) {
    return sharedPlugin(name);
}

// Renders three frames through every call path and thread count and expects
// the same bytes each time, none of them the input.
inline void expectSameFramesOnEveryPath(const LoadedPlugin& plugin, const RenderCase& c, int frames = 3) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                    << c.orientation);
    const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
    const Rendering expected = expectSameFramesOnEveryPath(plugin, c, frames, input);
    for (const auto& frame : expected.frames)
        EXPECT_NE(frame, input);
}

// Sizes and depths instantiate must refuse or accept, the same for every
// morph plug-in: the engine indexes sides up to 32768 pixels and needs at
// least one map pixel each way in a frame that has pixels.
inline void expectEngineSizeLimits(const LoadedPlugin& plugin) {
    expectInstantiateAnswers(plugin, {
        {32769, 16, 2, false}, {16, 32769, 1, false},
        {5000, 3, 2, false}, {3, 5000, 1, false}, {640, 480, 0, false},  {640, 480, 3, false},
        {32768, 4, 2, true}, {4, 32768, 1, true}, {5000, 7, 2, true},    {4097, 4, 1, true},
    });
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
    const PlugExtendedInfoStruct* extended = expectIdentity(plugin, id.uniqueId, id.name, id.minorVersion);
    ASSERT_NE(extended, nullptr);
    EXPECT_STREQ(extended->description, id.description);
    expectParameters(plugin, {{"Map Blend", 0.2f},     {"Swirler Map", 0.51f}, {"Scale X", 0.5f},
                              {"Scale Y", 0.854f},     {"Offset X", 0.5f},     {"Offset Y", 0.5f},
                              {"CosX SinX", 0.0f},     {"SinY SinY", 0.0f},    {"Transpose X", 0.55f},
                              {"Transpose Y", 0.55f},  {"Shade Amount", 0.75f}, {"Alpha Shade", 0.0f},
                              {"FX Amount", 1.0f}});
}
