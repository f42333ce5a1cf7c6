// XolSwirler1 as a host sees it: loaded with dlopen and driven through plugMain.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/plugin_checks.h"
#include "tests/support/plugin_host.h"

namespace {

class Swirler1 : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin.plugMain, nullptr); }
    const LoadedPlugin& plugin = loadedPlugin("XolSwirler1");
};

TEST_F(Swirler1, DeclaresItsIdentityTextsAndParameters) {
    expectDeclarations(plugin, {"qx0v",
                                "XolSwirler1",
                                915,
                                "Morph with 4 different predefined maps and options to control them - variation 1",
                                "XolSwirler1 - Version 3.x - ",
                                {{"Map Blend", 0.2f},
                                 {"Swirler Map", 0.51f},
                                 {"Scale X", 0.5f},
                                 {"Scale Y", 0.854f},
                                 {"Offset X", 0.5f},
                                 {"Offset Y", 0.5f},
                                 {"CosX SinX", 0.0f},
                                 {"SinY SinY", 0.0f},
                                 {"Transpose X", 0.55f},
                                 {"Transpose Y", 0.55f},
                                 {"Shade Amount", 0.75f},
                                 {"Alpha Shade", 0.0f},
                                 {"FX Amount", 1.0f}}});
}

TEST_F(Swirler1, InstantiateRefusesSizesTheEngineCannotIndex) {
    const InstanceCase cases[] = {
        {0, 480, 2, false},    {640, 0, 2, false},   {32769, 16, 2, false}, {16, 32769, 1, false},
        {5000, 3, 2, false},   {3, 5000, 1, false},  {640, 480, 0, false},  {32768, 4, 2, true},
        {4, 32768, 1, true},   {5000, 7, 2, true},   {4097, 4, 1, true},
    };
    for (const InstanceCase& c : cases)
        expectInstantiation(plugin, c);
}

enum : uint32_t { kSwirlerMap = 1, kCosXSinX = 6, kSinYSinY = 7, kTransposeX = 8, kShade = 10, kAlpha = 11, kFx = 12 };

// The same instance state gives the same frames through every call path,
// with the host's output apart from or on its input, and with any number of
// threads, at full and at quarter size.
TEST_F(Swirler1, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {640, 480, 1, 2, {{kShade, 1.0f}, {kAlpha, 1.0f}, {kCosXSinX, 0.3f}, {kSinYSinY, 0.7f}}},
        {641, 479, 2, 2, {{kAlpha, 0.6f}, {kCosXSinX, 0.5f}, {kSinYSinY, 0.25f}, {kTransposeX, 0.1f}}},
        {641, 479, 1, 1, {}},
        {4100, 8, 2, 1, {}},
        {4100, 8, 1, 2, {{kFx, 0.5f}, {kSwirlerMap, 0.9f}, {kShade, 0.0f}}},
    };
    const int frames = 3;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                        << c.orientation);
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
        const Rendering expected = expectSameFramesOnEveryCallPath(plugin, c, frames, input);
        for (const auto& frame : expected.frames)
            EXPECT_NE(frame, input);
    }
}

TEST_F(Swirler1, FxAmountZeroGivesTheInputBack) {
    const uint32_t sizes[][3] = {{640, 480, 2}, {641, 479, 1}, {4100, 8, 2}, {4100, 8, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " depth " << s[2]);
        const int w = int(s[0]), h = int(s[1]), bpp = s[2] == 2 ? 4 : 3;
        FFInstanceID instance = instantiatePlugin(plugin, s[0], s[1], s[2]);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setParameter(plugin, instance, kFx, 0.0f));
        const std::vector<uint8_t> input = makeTestFrame(w, h, bpp);
        std::vector<uint8_t> output(input.size());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, bpp), FF_SUCCESS);
            EXPECT_TRUE(output == input) << "frame " << i;
        }
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

}  // namespace
