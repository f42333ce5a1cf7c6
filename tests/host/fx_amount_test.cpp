// The "FX Amount" cross-fade on images made in the test: a linear fade for
// 4-byte pixels (fourth byte from the input), the input over the effect for
// 3-byte pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/host_interface.h"
#include "platform/parallel_loop.h"

namespace {

constexpr int kSide = 16;

// The exact value of one output byte at level L (t = L / 255).
double exactByte(int bpp, size_t index, int level, double input, double effect) {
    const double t = level / 255.0;
    if (bpp == 4)
        return index % 4 == 3 ? input : (1 - t) * input + t * effect;
    return (1 - t) * input + t * t * effect;
}

TEST(FxAmount, FiguresOfTheCrossFade) {
    struct Case {
        int bpp, level, input, effect;
        double expected;
    };
    const Case cases[] = {
        {4, 255, 10, 240, 240}, {3, 255, 10, 240, 240}, {4, 0, 10, 240, 10},   {3, 0, 10, 240, 10},
        {3, 128, 200, 200, 150}, {4, 128, 200, 200, 200}, {4, 127, 0, 255, 127}, {3, 127, 0, 255, 63.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bytes, level " << c.level);
        std::vector<uint8_t> input(2 * 3 * c.bpp, uint8_t(c.input)), effect(input.size(), uint8_t(c.effect));
        std::vector<uint8_t> output(input.size(), 0xEE);
        if (c.bpp == 4)
            for (size_t i = 3; i < input.size(); i += 4)
                input[i] = 0x77, effect[i] = 0x11;
        EXPECT_EQ(applyFxAmount(output.data(), input.data(), effect.data(), 2, 3, c.bpp, c.level), 0u);
        const bool exactEnd = c.level == 0 || c.level == 255;
        for (size_t i = 0; i < output.size(); ++i) {
            const double expected = c.bpp == 4 && i % 4 == 3 ? 0x77 : c.expected;
            if (exactEnd)
                EXPECT_EQ(output[i], expected) << "byte " << i;
            else
                EXPECT_NEAR(output[i], expected, 1.0) << "byte " << i;
        }
    }
}

// Every input and effect byte against the formulas, at levels across the
// range, with the output apart from the input and in the input's buffer.
TEST(FxAmount, FollowsTheFormulasInPlaceAndApart) {
    for (int bpp : {3, 4}) {
        const size_t size = size_t(kSide) * kSide * bpp;
        std::vector<uint8_t> input(size), effect(size);
        for (size_t i = 0; i < size; ++i) {
            input[i] = uint8_t(i * 7 + i / 256);
            effect[i] = uint8_t(i * 37 + 11);
        }
        for (int level : {0, 1, 64, 127, 128, 200, 254, 255}) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, level " << level);
            std::vector<uint8_t> apart(size, 0xEE), inPlace = input;
            EXPECT_EQ(applyFxAmount(apart.data(), input.data(), effect.data(), kSide, kSide, bpp, level), 0u);
            EXPECT_EQ(applyFxAmount(inPlace.data(), inPlace.data(), effect.data(), kSide, kSide, bpp, level), 0u);
            EXPECT_EQ(inPlace, apart);
            int off = 0;
            for (size_t i = 0; i < size; ++i)
                off += std::fabs(apart[i] - exactByte(bpp, i, level, input[i], effect[i])) > 1.0;
            EXPECT_EQ(off, 0) << "bytes more than one step from the exact value";
        }
    }
}

TEST(FxAmount, RefusesArgumentsItCannotComposite) {
    const std::vector<uint8_t> input(4 * 3 * 4, 40);
    std::vector<uint8_t> effect(input.size(), 200);
    const std::vector<uint8_t> untouched(input.size(), 0xEE);
    struct Case {
        const char* what;
        bool inputNull, effectNull, outputNull;
        int width, height, bpp;
    };
    const Case cases[] = {
        {"2 bytes per pixel", false, false, false, 4, 3, 2},
        {"5 bytes per pixel", false, false, false, 4, 3, 5},
        {"0 bytes per pixel", false, false, false, 4, 3, 0},
        {"width 0", false, false, false, 0, 3, 4},
        {"height 0", false, false, false, 4, 0, 4},
        {"negative sides", false, false, false, -4, -3, 4},
        {"null input", true, false, false, 4, 3, 4},
        {"null output", false, false, true, 4, 3, 4},
        {"null effect", false, true, false, 4, 3, 4},
        {"null effect, 3 bytes", false, true, false, 4, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> output = untouched;
        EXPECT_NE(applyFxAmount(c.outputNull ? nullptr : output.data(), c.inputNull ? nullptr : input.data(),
                                c.effectNull ? nullptr : effect.data(), c.width, c.height, c.bpp, 128),
                  0u);
        // Without an effect image the output still holds the input, as after
        // the copy that precedes a refused composite.
        std::vector<uint8_t> expected = untouched;
        if (c.effectNull)
            std::copy_n(input.begin(), c.width * c.height * c.bpp, expected.begin());
        EXPECT_EQ(output, expected);
    }
}

// Without an effect image the whole input reaches the output, also for
// frames the copy hands out in several blocks.
TEST(FxAmount, WithoutAnEffectTheOutputGetsTheWholeInput) {
    const struct {
        int width, height, bpp;
    } cases[] = {{1, 1, 3}, {311, 203, 4}, {640, 480, 3}, {1921, 7, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.bpp << " bytes per pixel");
        const size_t size = size_t(c.width) * c.height * c.bpp;
        std::vector<uint8_t> input(size), output(size + 1, 0xEE);
        for (size_t i = 0; i < size; ++i)
            input[i] = uint8_t(i * 13 + i / 251);
        EXPECT_EQ(applyFxAmount(output.data(), input.data(), nullptr, c.width, c.height, c.bpp, 128), FF_FAIL);
        EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin()));
        EXPECT_EQ(output[size], 0xEE) << "a byte past the output was written";
    }
}

TEST(FxAmount, LevelIsTruncatedFromTheAmount) {
    const struct {
        float amount;
        int level;
    } cases[] = {{0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {0.999f, 254}, {0.003f, 0}, {0.004f, 1}, {0.25f, 63}};
    for (const auto& c : cases)
        EXPECT_EQ(levelOf(c.amount), c.level) << c.amount;
}

// An output shifted over the input in one buffer, by whole rows or a few
// bytes either way, gets the frame a separate output gets. The frames span
// several row blocks of the parallel loop, handed out in scrambled order, so
// rows of one block would overwrite input rows another has still to read,
// whichever way the output is shifted, even on one thread.
TEST(FxAmount, OutputShiftedOverTheInputGetsTheSeparateOutputsFrame) {
    struct OrderReset {
        ~OrderReset() { setParallelScrambledOrderForTesting(false); }
    } reset;
    setParallelScrambledOrderForTesting(true);
    constexpr int kWide = 160, kHigh = 120;
    for (int bpp : {3, 4}) {
        const long rowBytes = long(kWide) * bpp;
        const size_t size = size_t(rowBytes) * kHigh;
        std::vector<uint8_t> input(size), effect(size);
        for (size_t i = 0; i < size; ++i) {
            input[i] = uint8_t(i * 7 + i / 251);
            effect[i] = uint8_t(i * 37 + 11);
        }
        const long shifts[] = {0, 1, -3, 3 * rowBytes, -3 * rowBytes, 40 * rowBytes + 2, -(kHigh / 2) * rowBytes,
                               long(size) - 1, -long(size) + 1};
        for (int level : {1, 128, 255}) {
            std::vector<uint8_t> apart(size), picture = effect;
            ASSERT_EQ(applyFxAmount(apart.data(), input.data(), picture.data(), kWide, kHigh, bpp, level), 0u);
            ASSERT_EQ(picture, effect) << "an output apart leaves the effect image alone";
            for (long shift : shifts) {
                SCOPED_TRACE(testing::Message() << bpp << " bytes, level " << level << ", shift " << shift);
                std::vector<uint8_t> buffer(size + size_t(std::labs(shift)), 0xEE);
                uint8_t* in = buffer.data() + (shift < 0 ? size_t(-shift) : 0);
                std::copy(input.begin(), input.end(), in);
                uint8_t* out = in + shift;
                picture = effect;
                EXPECT_EQ(applyFxAmount(out, in, picture.data(), kWide, kHigh, bpp, level), 0u);
                EXPECT_TRUE(std::equal(apart.begin(), apart.end(), out));
            }
        }
        // Without an effect image the shifted output still gets the whole input.
        for (long shift : shifts) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, no effect image, shift " << shift);
            std::vector<uint8_t> buffer(size + size_t(std::labs(shift)), 0xEE);
            uint8_t* in = buffer.data() + (shift < 0 ? size_t(-shift) : 0);
            std::copy(input.begin(), input.end(), in);
            uint8_t* out = in + shift;
            EXPECT_EQ(applyFxAmount(out, in, nullptr, kWide, kHigh, bpp, 128), FF_FAIL);
            EXPECT_TRUE(std::equal(input.begin(), input.end(), out));
        }
    }
}

}  // namespace
