// XolSpheres1 as a host sees it: loaded with dlopen and driven through plugMain.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/support/plugin_checks.h"
#include "tests/support/plugin_host.h"

namespace {

// The PluginTest base is given the plug-in's name, and every test below drives the resulting
// plugin member.
class Spheres1 : public PluginTest {
protected:
    Spheres1() : PluginTest("XolSpheres1") {}
};

// Parameter indices in the order the identity test declares them: three limits, then three
// multipliers. Later tests rely on kLimit1 + k and kMultiply1 + k reaching layer k + 1.
enum : uint32_t { kLimit1, kLimit2, kLimit3, kMultiply1, kMultiply2, kMultiply3 };

TEST_F(Spheres1, DeclaresItsIdentityTextsAndParameters) {
    // The ASSERT stops the test before the description is read through a null pointer.
    const PlugExtendedInfoStruct* extended = expectIdentity(plugin, "qx2a", "XolSpheres1", 894);
    ASSERT_NE(extended, nullptr);
    EXPECT_STREQ(extended->description, "Input is turned into translucent circles/spheres");
    // Defaults 0.2, 0.4 and 0.6 for the limits, and 0.7, 0.5 and 0.3 for the multipliers. The
    // fields test turns these into thresholds 51, 102, 153 and gains 1075, 512, 230.
    expectParameters(plugin, {{"Limit 1", 0.2f},
                              {"Limit 2", 0.4f},
                              {"Limit 3", 0.6f},
                              {"Multiply 1", 0.7f},
                              {"Multiply 2", 0.5f},
                              {"Multiply 3", 0.3f}});
}

TEST_F(Spheres1, InstantiateTakes24And32BitFramesOfAnySize) {
    // Depths 0 and 3 must be refused at 640x480. Depths 1 and 2 must be accepted even at 1x1, at
    // an odd 7x5, and at a 33000-pixel width.
    expectInstantiateAnswers(plugin, {{640, 480, 0, false},
                                      {640, 480, 3, false},
                                      {1, 1, 2, true},
                                      {1, 1, 1, true},
                                      {7, 5, 2, true},
                                      {33000, 2, 1, true}});
}

// Five frames take in the first redraws of every field's target.
TEST_F(Spheres1, CallPathsAndThreadCountsGiveTheSameFrames) {
    // Odd sizes, a wide flat frame and a tiny one, each with its own parameter overrides by index.
    // Empty braces keep the defaults.
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {641, 479, 1, 1, {{kLimit1, 0.0f}, {kLimit3, 0.3f}, {kMultiply2, 1.0f}}},
        {1100, 70, 2, 2, {{kLimit2, 0.0f}, {kMultiply3, 1.0f}, {kMultiply1, 0.1f}}},
        {7, 5, 2, 1, {}},
    };
    // Field 1 first redraws its target on frame 3, and fields 0 and 2 on frame 4, so five frames
    // cover every first redraw.
    const int frames = 5;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
        // Depth 2 means 4 bytes per pixel; any other depth here means 3.
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
        const Rendering expected = expectSameFramesOnEveryPath(plugin, c, frames, input);
        // Consecutive frames must differ because the fields drift every frame. The 7x5 case is
        // skipped: below 8 pixels wide no layer has room for a cell, so its frames may repeat.
        for (size_t i = 1; i < expected.frames.size() && c.width > 8; ++i)
            EXPECT_TRUE(expected.frames[i] != expected.frames[i - 1]) << "the circles wobble, frame " << i;
    }
}

// FNV-1a over a frame's bytes.
uint64_t frameHash(const std::vector<uint8_t>& frame) {
    // 64-bit FNV offset basis. Each byte is XORed in and then multiplied by the FNV prime,
    // wrapping modulo 2^64.
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : frame)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// A stream of different pictures, every path and thread count, against
// hashes of frames rendered before the frame loop was restructured; sizes
// whose sides share no factor with the grids, and one that spans more than
// 1024 pixels and several bands of rows on each thread.
TEST_F(Spheres1, ChangingPicturesGiveThePinnedFrames) {
    // Render settings plus the six pinned hashes, one per frame in order.
    struct Case {
        RenderCase render;
        uint64_t hashes[6];
    };
    // 1283 is wider than 1024, and 1213 rows give each thread several bands.
    const Case cases[] = {
        {{101, 67, 2, 1, {}},
         {13714444407632134652ull, 4203666384171366788ull, 14265476144661932627ull,
          3518907957247292474ull, 741338359430491967ull, 14196413163344816977ull}},
        {{101, 67, 1, 1, {{kLimit2, 0.1f}, {kMultiply1, 1.0f}}},
         {2854780838718294443ull, 2418269059312501304ull, 7313917499819870055ull,
          2953714474936482035ull, 6101467111603875939ull, 15969573771721535233ull}},
        {{1283, 721, 2, 1, {{kLimit1, 0.35f}, {kMultiply3, 0.9f}}},
         {7214238261899248711ull, 13909829005757957204ull, 4093768327932796236ull,
          1234225239832913295ull, 6472143967388475129ull, 3240826765729020561ull}},
        {{530, 1213, 1, 1, {}},
         {11045405888491741106ull, 11085357089852286416ull, 187987829402033215ull,
          4329558945331139067ull, 113040537274580892ull, 18380247488963334422ull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.render.width << "x" << c.render.height << " depth " << c.render.depth);
        // Each of the six frames gets a different input picture.
        const Rendering r = expectSameFramesOnEveryPath(plugin, c.render, differentTestFrames(c.render, 6));
        // The loop below indexes the six-entry hashes array, so a longer rendering must stop here.
        ASSERT_EQ(r.frames.size(), 6u);
        for (size_t f = 0; f < r.frames.size(); ++f)
            EXPECT_EQ(frameHash(r.frames[f]), c.hashes[f]) << "frame " << f;
    }
}

TEST_F(Spheres1, FourthByteComesFromTheInputUnmoved) {
    FFInstanceID instance = instantiatePlugin(plugin, 200, 150, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> input = makeTestFrame(200, 150, 4, 9);
    std::vector<uint8_t> output(input.size());
    // Two frames, so the check also covers a frame rendered after the state has moved on from
    // creation.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(processCopy(plugin, instance, input.data(), output.data()), FF_SUCCESS);
        // Starts at byte 3 and steps by 4, which visits the fourth byte of every pixel.
        for (size_t i = 3; i < input.size(); i += 4)
            ASSERT_EQ(output[i], input[i]) << "byte " << i;
    }
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}

// A layer needs frames at least two of its grid steps wide and high; the
// other layers are switched off by a gain of 0.
TEST_F(Spheres1, LayersDrawOnlyOnFramesLargeEnoughForACell) {
    struct Case {
        uint32_t width, height;
        int layer;
        bool circles;
    };
    // Layer 1 needs a width of 8 and layer 2 a width of 16, while layer 3 needs a height of 32.
    // Under the two-steps rule these imply grid steps of 4, 8 and 16. The 4x4 frame is too small
    // for even layer 1.
    const Case cases[] = {{7, 64, 1, false},  {8, 64, 1, true},  {15, 64, 2, false}, {16, 64, 2, true},
                          {64, 31, 3, false}, {64, 32, 3, true}, {4, 4, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " layer " << c.layer);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, 1);
        ASSERT_NE(instance, nullptr);
        // A limit of 0 gives every layer a threshold of 0. Only the tested layer gets the full
        // multiplier 1.0; a gain of 0 switches the others off.
        for (int k = 0; k < 3; ++k) {
            setParameter(plugin, instance, kLimit1 + k, 0.0f);
            setParameter(plugin, instance, kMultiply1 + k, k + 1 == c.layer ? 1.0f : 0.0f);
        }
        std::vector<uint8_t> frame(size_t(c.width) * c.height * 3, 255);
        ASSERT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
        // The output holds only what the layers draw, so a white input with no circles comes back
        // all zero.
        EXPECT_EQ(std::any_of(frame.begin(), frame.end(), [](uint8_t b) { return b != 0; }), c.circles);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

// After a white frame, where every node draws, a black frame draws no
// node: the circles of the white one must be gone, to the last row. The
// fourth byte still comes from the input.
TEST_F(Spheres1, BlackFrameAfterAWhiteOneHasNoColour) {
    struct Case {
        uint32_t width, height, depth;
    };
    // Both depths, including sizes that are not multiples of any grid step.
    const Case cases[] = {{64, 48, 2}, {70, 53, 1}, {100, 72, 2}, {641, 479, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
        const int w = int(c.width), h = int(c.height), bpp = c.depth == 2 ? 4 : 3;
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth);
        ASSERT_NE(instance, nullptr);
        const std::vector<uint8_t> white(size_t(w) * h * bpp, 255);
        std::vector<uint8_t> black(white.size(), 0), output(white.size());
        // The fourth bytes get the pixel index modulo 256, so comparing against black rather than
        // zero also checks that this byte passes through.
        for (size_t i = 3; bpp == 4 && i < black.size(); i += 4)
            black[i] = uint8_t(i / 4);
        // A white frame makes every node draw, which leaves circles behind in the instance's
        // state.
        ASSERT_EQ(processMulti(plugin, instance, white.data(), output.data(), w, h, bpp), FF_SUCCESS);
        EXPECT_TRUE(std::any_of(output.begin(), output.end(), [](uint8_t b) { return b != 0; }));
        ASSERT_EQ(processMulti(plugin, instance, black.data(), output.data(), w, h, bpp), FF_SUCCESS);
        int coloured = 0, firstRow = -1;
        for (size_t i = 0; i < output.size(); ++i) {
            // Counts every byte that differs from the black input. Only the first one sets
            // firstRow, which is its byte index divided by the row's byte length.
            if (output[i] != black[i] && ++coloured == 1)
                firstRow = int(i / (size_t(w) * bpp));
        }
        EXPECT_EQ(coloured, 0) << "bytes with colour, the first in row " << firstRow;
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

// Frames of 2 bytes per pixel draw nothing but still drift the fields; pixels
// larger than the instance's are refused and change nothing.
TEST_F(Spheres1, OtherPixelSizesInAHostRecord) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 4, 5);
    Rendering withSmallFrame, plain;
    // Each instance is made on a fresh thread so that both start from the same per-thread random
    // draws.
    std::thread([&] {
        FFInstanceID instance = instantiatePlugin(plugin, w, h, 2);
        std::vector<uint8_t> small(size_t(w) * h * 2, 0xAB), out(input.size(), 0xCD);
        // A 2-byte-per-pixel frame on a fresh 32-bit instance: it should succeed and write zeros.
        withSmallFrame.results.push_back(processMulti(plugin, instance, input.data(), small.data(), w, h, 2));
        withSmallFrame.frames.push_back(small);
        ReportCapture capture;
        startCapture(&capture);
        // Five bytes per pixel is larger than the instance's four, so this frame must fail and
        // leave exactly one report.
        withSmallFrame.results.push_back(processMulti(plugin, instance, input.data(), out.data(), w, h, 5));
        const std::vector<ErrorReportLine> reports = finishCapture(&capture);
        EXPECT_EQ(reports.size(), 1u);
        withSmallFrame.frames.push_back(out);
        for (int i = 0; i < 3; ++i) {
            withSmallFrame.results.push_back(processMulti(plugin, instance, input.data(), out.data(), w, h, 4));
            withSmallFrame.frames.push_back(out);
        }
        callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }).join();
    std::thread([&] {
        FFInstanceID instance = instantiatePlugin(plugin, w, h, 2);
        std::vector<uint8_t> out(input.size());
        // Four plain frames. plain.frames[1..3] line up with the three 4-byte frames above,
        // because the 2-byte frame counted as a drift step and the refused one did not.
        for (int i = 0; i < 4; ++i) {
            plain.results.push_back(processMulti(plugin, instance, input.data(), out.data(), w, h, 4));
            plain.frames.push_back(out);
        }
        callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }).join();

    // Per call: the 2-byte frame, the refused 5-byte one, then three 4-byte frames.
    EXPECT_EQ(withSmallFrame.results, (std::vector<uint32_t>{FF_SUCCESS, FF_FAIL, FF_SUCCESS, FF_SUCCESS, FF_SUCCESS}));
    // Right after creation the sum is empty.
    EXPECT_EQ(withSmallFrame.frames[0], std::vector<uint8_t>(size_t(w) * h * 2, 0));
    // The refused frame must not have touched the output's 0xCD fill.
    EXPECT_EQ(withSmallFrame.frames[1], std::vector<uint8_t>(input.size(), 0xCD));
    // The small frame drifted the fields; the refused one did not.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(withSmallFrame.frames[2 + i] == plain.frames[1 + i]) << "frame " << i;

    // A 24-bit instance given 4-byte pixels must fail without writing. The captured report is only
    // absorbed here, not counted.
    FFInstanceID instance24 = instantiatePlugin(plugin, w, h, 1);
    ASSERT_NE(instance24, nullptr);
    std::vector<uint8_t> out(input.size(), 0xEE);
    ReportCapture capture;
    startCapture(&capture);
    EXPECT_EQ(processMulti(plugin, instance24, input.data(), out.data(), w, h, 4), FF_FAIL);
    finishCapture(&capture);
    EXPECT_EQ(out, std::vector<uint8_t>(input.size(), 0xEE));
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance24), FF_SUCCESS);
}

// A 32-bit instance given 3-byte frames draws them as a 24-bit one does.
TEST_F(Spheres1, ThreeBytePixelsOnA32BitInstance) {
    const int w = 96, h = 64;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 3, 7);
    std::vector<std::vector<uint8_t>> frames[2];
    // Depth 1 then depth 2, each on a fresh thread so their random draws match. Frames go into
    // frames[depth - 1].
    for (int depth : {1, 2}) {
        std::thread([&] {
            FFInstanceID instance = instantiatePlugin(plugin, w, h, uint32_t(depth));
            std::vector<uint8_t> out(input.size());
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(processMulti(plugin, instance, input.data(), out.data(), w, h, 3), FF_SUCCESS);
                frames[depth - 1].push_back(out);
            }
            callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
        }).join();
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(frames[0][i] == frames[1][i]) << "frame " << i;
}

}  // namespace
