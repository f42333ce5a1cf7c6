// XolLumaPush1 as a host sees it: loaded with dlopen, driven through plugMain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/warp/warp_slot_checks.h"

namespace {

enum : uint32_t { kStrength, kFineTune, kInvert, kFxAmount };

class LumaPush : public PluginTest {
protected:
    LumaPush() : PluginTest("XolLumaPush1") {}
};

TEST_F(LumaPush, DeclaresItsIdentityAndParameters) {
    const PlugExtendedInfoStruct* extended = expectIdentity(plugin, "qx1r", "XolLumaPush1", 914);
    ASSERT_NE(extended, nullptr);
    EXPECT_STREQ(extended->description, "Input brightness makes pixels displaced. TIP: use with blurred input");
    expectParameters(plugin, {{"Strength", 0.51f}, {"FineTune", 0.55f}, {"Invert", 1.0f}, {"FX Amount", 1.0f}});
}

// Map coordinates are 16-bit: wider or higher frames are refused.
TEST_F(LumaPush, InstantiateRefusesSidesTheMapCannotHold) {
    struct Case {
        uint32_t w, h, depth;
        bool accepted;
    };
    const Case cases[] = {{32768, 1, 2, false}, {1, 32768, 1, false}, {640, 480, 0, false},
                          {32767, 1, 2, true},  {1, 32767, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth);
        FFInstanceID instance = instantiatePlugin(plugin, c.w, c.h, c.depth);
        ASSERT_EQ(instance != nullptr, c.accepted);
        if (!instance)
            continue;
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(int(c.w), int(c.h), bpp);
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), int(c.w), int(c.h), bpp), FF_SUCCESS);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

// Each colour byte v scaled by 255/256 and rounded down; the fourth byte as
// the input has it.
std::vector<uint8_t> neutralPicture(const std::vector<uint8_t>& input, int bpp) {
    std::vector<uint8_t> out = input;
    for (size_t i = 0; i < out.size(); ++i)
        if (bpp == 3 || i % 4 != 3)
            out[i] = uint8_t(out[i] * 255 / 256);
    return out;
}

std::vector<uint8_t> renderOnce(const LoadedPlugin& plugin, int w, int h, uint32_t depth,
                                const std::vector<std::pair<uint32_t, float>>& params,
                                const std::vector<uint8_t>& input) {
    FFInstanceID instance = instantiatePlugin(plugin, uint32_t(w), uint32_t(h), depth);
    EXPECT_NE(instance, nullptr);
    if (!instance)
        return {};
    for (const auto& [index, value] : params)
        setParameter(plugin, instance, index, value);
    std::vector<uint8_t> output(input.size());
    EXPECT_EQ(processCopy(plugin, instance, input.data(), output.data()), FF_SUCCESS);
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    return output;
}

// Each output pixel's colour bytes are those of its source scaled by
// 255/256 and rounded down, its fourth byte its own. The source lies
// floor(push x difference / 256) away, along the brightness differences to
// the next pixel in the row and in the column (the last one's next is the
// first), read as a 16-bit value and wrapped into the frame. "Strength" and
// "FineTune" at 0.5 push nothing: the picture is the input scaled.
TEST_F(LumaPush, PushedPictureTakesEachPixelFromItsSource) {
    struct Case {
        uint32_t depth;
        int w, h;
        std::vector<std::pair<uint32_t, float>> params;
        int32_t push;
        bool inverted;  // brightness 765 - (R + G + B)
    };
    const Case cases[] = {
        {1, 97, 31, {{kStrength, 0.5f}, {kFineTune, 0.5f}}, 0, false},
        {2, 97, 31, {{kStrength, 0.5f}, {kFineTune, 0.5f}}, 0, false},
        {2, 641, 479, {}, 178, false},
        {1, 701, 5, {{kStrength, 1.0f}, {kFineTune, 1.0f}}, 8192, false},
        {2, 160, 97, {{kStrength, 0.3f}, {kFineTune, 0.9f}, {kInvert, 0.0f}}, -3046, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth << ", push " << c.push);
        const int bpp = c.depth == 2 ? 4 : 3, w = c.w, h = c.h;
        const std::vector<uint8_t> input = makeTestFrame(w, h, bpp, uint32_t(c.w));
        const std::vector<uint8_t> output = renderOnce(plugin, w, h, c.depth, c.params, input);
        ASSERT_EQ(output.size(), input.size());
        auto at = [&](int x, int y) { return &input[(size_t(y) * w + x) * bpp]; };
        auto brightness = [&](int x, int y) {
            const int sum = at(x, y)[0] + at(x, y)[1] + at(x, y)[2];
            return c.inverted ? 765 - sum : sum;
        };
        auto wrapped = [](int v, int side) {
            const int16_t reading = int16_t(uint16_t(v));
            return (reading % side + side) % side;
        };
        if (c.push == 0) {
            EXPECT_EQ(output, neutralPicture(input, bpp));
        }
        int off = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int here = brightness(x, y);
                const int dX = brightness((x + 1) % w, y) - here, dY = brightness(x, (y + 1) % h) - here;
                const int sx = wrapped(x + int(std::floor(c.push * dX / 256.0)), w);
                const int sy = wrapped(y + int(std::floor(c.push * dY / 256.0)), h);
                const uint8_t* got = &output[(size_t(y) * w + x) * bpp];
                for (int b = 0; b < bpp; ++b) {
                    const int want = b == 3 ? at(x, y)[3] : at(sx, sy)[b] * 255 / 256;
                    if (got[b] != want && ++off <= 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " byte " << b << ": " << int(got[b])
                                      << ", not " << want << " from " << sx << ", " << sy;
                }
            }
        EXPECT_EQ(off, 0);
    }
}

// Where every pixel has the same brightness nothing is pushed, whatever the
// parameters.
TEST_F(LumaPush, UniformColourGivesTheNeutralPictureForAnyParameters) {
    const std::vector<std::vector<std::pair<uint32_t, float>>> settings = {
        {},
        {{kStrength, 0.0f}, {kFineTune, 0.0f}},
        {{kStrength, 1.0f}, {kFineTune, 1.0f}, {kInvert, 0.0f}},
        {{kStrength, 0.73f}, {kFineTune, 0.2f}, {kInvert, 0.5f}},
    };
    for (uint32_t depth : {1u, 2u}) {
        const int bpp = depth == 2 ? 4 : 3, w = 40, h = 23;
        std::vector<uint8_t> input(size_t(w) * h * bpp);
        const uint8_t colour[4] = {200, 1, 128, 77};
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = colour[i % bpp];
        for (const auto& params : settings)
            EXPECT_EQ(renderOnce(plugin, w, h, depth, params, input), neutralPicture(input, bpp))
                << depth << ", " << params.size() << " parameters set";
    }
}

// A push moves pixels: a picture with varied brightness comes out neither
// as its input nor as the neutral picture. The cross-fade keeps the input's
// fourth bytes in place, at any "FX Amount".
TEST_F(LumaPush, PushMovesColoursAndKeepsTheFourthBytes) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 4);
    for (float fx : {1.0f, 0.5f}) {
        const std::vector<uint8_t> pushed = renderOnce(plugin, w, h, 2, {{kFxAmount, fx}}, input);
        EXPECT_NE(pushed, input);
        EXPECT_NE(pushed, neutralPicture(input, 4));
        for (size_t i = 3; i < pushed.size(); i += 4)
            ASSERT_EQ(pushed[i], input[i]) << "pixel " << i / 4 << ", FX Amount " << fx;
    }
}

// "FX Amount" below 1 mixes the input with the pushed picture, which is the
// output at "FX Amount" 1: linearly for 4-byte pixels, the input over the
// picture for 3-byte ones, each byte within one step of the exact value.
// 0.999 gives level 254, the last level below a full fade.
TEST_F(LumaPush, FxAmountCrossFadesThePushedPictureWithTheInput) {
    struct Case {
        uint32_t depth;
        float fx;
        int level;
    };
    const Case cases[] = {{1, 0.999f, 254}, {2, 0.999f, 254}, {1, 0.5f, 127}, {2, 0.3f, 76}};
    const int w = 70, h = 53;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", FX Amount " << c.fx);
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(w, h, bpp, 3);
        const std::vector<uint8_t> pushed = renderOnce(plugin, w, h, c.depth, {{kStrength, 0.8f}}, input);
        const std::vector<uint8_t> faded =
            renderOnce(plugin, w, h, c.depth, {{kStrength, 0.8f}, {kFxAmount, c.fx}}, input);
        ASSERT_EQ(faded.size(), input.size());
        const double t = c.level / 255.0;
        int off = 0;
        for (size_t i = 0; i < input.size(); ++i) {
            const bool fourth = bpp == 4 && i % 4 == 3;
            const double exact = fourth     ? input[i]
                                 : bpp == 4 ? (1 - t) * input[i] + t * pushed[i]
                                            : (1 - t) * input[i] + t * t * pushed[i];
            if (std::fabs(faded[i] - exact) > (fourth ? 0.0 : 1.0) && ++off <= 3)
                ADD_FAILURE() << "byte " << i << ": " << int(faded[i]) << " for " << exact;
        }
        EXPECT_EQ(off, 0);
    }
}

TEST_F(LumaPush, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {641, 479, 1, 1, {{kStrength, 0.8f}, {kInvert, 0.3f}}},
        {300, 200, 2, 1, {{kStrength, 0.1f}, {kFxAmount, 0.6f}}},
        {300, 200, 1, 1, {{kFineTune, 1.0f}, {kFxAmount, 0.3f}}},
        {1, 300, 2, 1, {{kStrength, 1.0f}}},
        {300, 1, 1, 1, {{kStrength, 0.0f}}},
        {641, 479, 2, 1, {{kFxAmount, 0.999f}}},  // level 254, the last before a full fade
        {97, 61, 1, 1, {{kStrength, 0.8f}, {kFxAmount, 0.999f}}},
    };
    for (const RenderCase& c : cases)
        expectSameFramesOnEveryPath(plugin, c, differentTestFrames(c, 2));
}

TEST_F(LumaPush, SlotsWithSmallerPixels) {
    expectSmallerPixelSlotsHandled(plugin, {{kStrength, 0.7f}});
}

}  // namespace
