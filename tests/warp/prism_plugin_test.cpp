// XolMirrorPrisms1 as a host sees it: loaded with dlopen, driven through plugMain.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/warp/warp_slot_checks.h"

namespace {

enum : uint32_t {
    kAngleMultiply, kTranslateX, kTranslateY, kMultiply, kWeirdify, kRotation, kOffsetX, kOffsetY, kSecondOffset
};

// Each test gets the plugin named XolMirrorPrisms1 through the PluginTest base, which supplies the
// `plugin` used below.
class MirrorPrisms : public PluginTest {
protected:
    MirrorPrisms() : PluginTest("XolMirrorPrisms1") {}
};

TEST_F(MirrorPrisms, DeclaresItsIdentityAndParameters) {
    const PlugExtendedInfoStruct* extended = expectIdentity(plugin, "qx2b", "XolMirrorPrisms1", 882);
    ASSERT_NE(extended, nullptr);
    EXPECT_STREQ(extended->description, "MirrorPrisms - Vantorelle style");
    // Names and defaults in index order; a value not set by a test keeps the default listed here.
    expectParameters(plugin, {{"Angle Multiply", 0.0f}, {"Translate X", 0.5f}, {"Translate Y", 0.5f},
                              {"Multiply", 0.0f}, {"Weirdify", 0.5f}, {"Rotation", 0.0f}, {"Offset X", 0.5f},
                              {"Offset Y", 0.5f}, {"2nd Offset", 0.5f}});
}

// Every input pixel names its own index in its three colour bytes, and its
// fourth byte is a function of the index, so an output pixel tells where
// it was fetched from.
std::vector<uint8_t> indexFrame(int width, int height, int bpp) {
    // The size is computed in size_t, so a 100000 x 2 frame at 4 bytes is 800000 bytes without any
    // int product.
    std::vector<uint8_t> frame(size_t(width) * height * bpp);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint8_t* p = &frame[i * bpp];
        // The index is split low byte first: index 1000 gives bytes 232, 3, 0. 24 bits cover every
        // frame used here, since 640 x 480 is 307200 and 100000 x 2 is 200000.
        p[0] = uint8_t(i), p[1] = uint8_t(i >> 8), p[2] = uint8_t(i >> 16);
        // A 3-byte frame has no fourth byte. In a 4-byte frame, i * 7 + 3 truncated to 8 bits (10
        // for pixel 1) ties the fourth byte to the same source pixel as the colour bytes.
        if (bpp == 4)
            p[3] = uint8_t(i * 7 + 3);
    }
    return frame;
}

// One expected fetch: output pixel n should hold the input pixel at column sx, row sy.
struct Fetch {
    size_t n;  // output pixel
    int sx, sy;  // the input pixel it shows
};

void expectFetches(const std::vector<uint8_t>& output, int width, int bpp, const std::vector<Fetch>& fetches) {
    for (const Fetch& f : fetches) {
        const uint8_t* p = &output[f.n * bpp];
        // This rebuilds the 24-bit index that indexFrame wrote into the first three bytes.
        const size_t index = p[0] | size_t(p[1]) << 8 | size_t(p[2]) << 16;
        // The column is index % width and the row is index / width. For example, index 190249 in a
        // 640-wide frame is column 169, row 297.
        EXPECT_EQ(index % width, size_t(f.sx)) << "pixel " << f.n;
        EXPECT_EQ(index / width, size_t(f.sy)) << "pixel " << f.n;
        if (bpp == 4) {
            // The fourth byte must come from the same source pixel as the colour bytes, not stay
            // with the output position.
            EXPECT_EQ(p[3], uint8_t(index * 7 + 3)) << "pixel " << f.n;
        }
    }
}

// Source pixels computed independently (unbounded integers, true modulo)
// for the walks the parameters give: the raster walk, the geometric walks,
// and a frame so wide that 32-bit products would overflow and the shifted
// coordinates go negative.
TEST_F(MirrorPrisms, FetchesTheFoldedPixels) {
    struct Case {
        int width, height, depth;
        std::vector<std::pair<uint32_t, float>> params;
        std::vector<Fetch> fetches;
    };
    // With every default, pixel 0 fetches the centre (320, 240) and the next pixels step left.
    // Multiply 1.0 gives a walk whose fetches are listed only for pixels 0 to 7. The 100000-wide
    // frames exercise the large coordinates.
    const Case cases[] = {
        {640, 480, 2, {}, {{0, 320, 240}, {1, 319, 240}, {2, 318, 240}}},
        {640, 480, 1, {}, {{0, 320, 240}, {1, 319, 240}, {2, 318, 240}}},
        {640,
         480,
         2,
         {{kAngleMultiply, 0.3f}, {kTranslateX, 0.1f}, {kTranslateY, 0.2f}, {kWeirdify, 0.7f}, {kRotation, 0.45f},
          {kOffsetX, 0.6f}, {kOffsetY, 0.35f}, {kSecondOffset, 0.8f}},
         {{0, 494, 70}, {1, 493, 70}, {1000, 169, 297}, {123456, 141, 413}, {307199, 371, 191}}},
        // Sides that are no multiple of the blocks the raster is rendered in.
        {641,
         479,
         2,
         {{kAngleMultiply, 0.3f}, {kTranslateX, 0.1f}, {kTranslateY, 0.2f}, {kWeirdify, 0.7f}, {kRotation, 0.45f},
          {kOffsetX, 0.6f}, {kOffsetY, 0.35f}, {kSecondOffset, 0.8f}},
         {{100, 406, 0}, {10967, 339, 430}, {192940, 344, 430}, {307038, 472, 387}}},
        {640,
         480,
         2,
         {{kMultiply, 1.0f}},
         {{0, 320, 240}, {1, 319, 240}, {2, 309, 240}, {3, 209, 240}, {4, 320, 239}, {5, 358, 163}, {6, 332, 70},
          {7, 37, 306}}},
        {640,
         480,
         1,
         {{kAngleMultiply, 1.0f}, {kMultiply, 0.5f}, {kWeirdify, 0.2f}, {kRotation, 0.9f}, {kSecondOffset, 1.0f}},
         {{0, 80, 286}, {1, 79, 285}, {2, 76, 283}, {3, 60, 270}, {4, 31, 200}, {5, 80, 285}, {6, 382, 209},
          {7, 213, 224}, {8, 139, 258}, {9, 521, 182}}},
        {640, 480, 2, {{kMultiply, 0.00044f}}, {{0, 320, 240}, {5000, 44, 226}, {109738, 82, 89}}},
        {100000,
         2,
         2,
         {{kMultiply, 1.0f}, {kTranslateX, 0.0f}},
         {{0, 50000, 1}, {1, 49999, 1}, {2, 49989, 1}, {3, 49889, 1}, {4, 48889, 1}, {5, 38889, 0}, {6, 50000, 0},
          {7, 49006, 0}, {8, 48771, 1}, {9, 48454, 0}, {10, 47677, 0}, {11, 41510, 1}}},
        {100000,
         2,
         2,
         {{kAngleMultiply, 0.5f}, {kTranslateX, 0.3f}, {kMultiply, 1.0f}, {kWeirdify, 0.9f}, {kRotation, 0.2f},
          {kSecondOffset, 1.0f}},
         {{0, 7553, 0}, {1, 7552, 0}, {2, 7543, 1}, {3, 7447, 0}, {4, 6496, 1}, {5, 96986, 1}, {6, 7554, 1},
          {7, 86613, 1}, {8, 99154, 1}, {9, 89487, 0}, {10, 14133, 1}, {11, 86477, 1}}},
    };
    // Each case uses a fresh instance, so neither parameters nor an earlier picture carry over
    // from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << ", "
                                        << c.params.size() << " parameters set");
        const int bpp = c.depth == 2 ? 4 : 3;
        FFInstanceID instance = instantiatePlugin(plugin, uint32_t(c.width), uint32_t(c.height), uint32_t(c.depth));
        ASSERT_NE(instance, nullptr);
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const std::vector<uint8_t> input = indexFrame(c.width, c.height, bpp);
        // A pixel left unwritten keeps 0xEE in every byte and decodes to index 0xEEEEEE, far past
        // any frame here, so it cannot match an expected fetch.
        std::vector<uint8_t> output(input.size(), 0xEE);
        // processMulti renders with the input and output in separate buffers, with the slot's
        // sides and bytes per pixel given.
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), c.width, c.height, bpp), FF_SUCCESS);
        expectFetches(output, c.width, bpp, c.fetches);
        // The instance is released before the next case.
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

// A walk that reaches few pixels writes them from the start of the effect
// picture; the rest of the output is what earlier frames left there.
TEST_F(MirrorPrisms, PixelsBeyondTheWalkKeepEarlierFrames) {
    const int w = 640, h = 480, bpp = 4;
    FFInstanceID instance = instantiatePlugin(plugin, w, h, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> first = makeTestFrame(w, h, bpp);
    std::vector<uint8_t> firstOutput(first.size());
    // A first frame at the defaults fills the whole effect picture, and its copied output is kept
    // for comparison.
    ASSERT_EQ(processCopy(plugin, instance, first.data(), firstOutput.data()), FF_SUCCESS);

    // Multiply 1.0 gives the walk that reaches only the first 8 output pixels, the same pixels the
    // fetch cases check at 640 x 480.
    setParameter(plugin, instance, kMultiply, 1.0f);
    const std::vector<uint8_t> second = indexFrame(w, h, bpp);
    // The frame is processed in place. Pixels that simply kept the input would therefore show the
    // index frame, not the first output.
    std::vector<uint8_t> output = second;
    ASSERT_EQ(processInPlace(plugin, instance, output.data()), FF_SUCCESS);
    expectFetches(output, w, bpp, {{0, 320, 240}, {7, 37, 306}});
    // From byte 8 * bpp on, the output equals the first frame's output, so the unreached pixels
    // come from the effect picture and not from this input.
    EXPECT_TRUE(std::equal(output.begin() + 8 * bpp, output.end(), firstOutput.begin() + 8 * bpp));
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);

    // A new instance starts from a zero picture.
    instance = instantiatePlugin(plugin, w, h, 2);
    ASSERT_NE(instance, nullptr);
    setParameter(plugin, instance, kMultiply, 1.0f);
    // Only 8 pixels are written. Every byte after them, the fourth byte included, must be zero.
    ASSERT_EQ(processMulti(plugin, instance, second.data(), output.data(), w, h, bpp), FF_SUCCESS);
    EXPECT_TRUE(std::all_of(output.begin() + 8 * bpp, output.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}

// An instance that renders on while its parameters change, one of the
// rotation's inputs at a time, gives the frames of a new instance set up with
// the same parameters. The raster walk reaches every pixel, so nothing of an
// earlier frame shows.
TEST_F(MirrorPrisms, FramesFollowEachParameterChange) {
    const int w = 64, h = 48, bpp = 4;
    const std::vector<uint8_t> input = indexFrame(w, h, bpp);
    // params grows with each change. A fresh instance replays the whole list in order, so a later
    // value for the same index, such as Angle Multiply 0.9 after 0.3, overrides the earlier one.
    std::vector<std::pair<uint32_t, float>> params = {
        {kAngleMultiply, 0.3f}, {kWeirdify, 0.7f}, {kRotation, 0.45f}, {kSecondOffset, 0.8f}};
    // The first four changes each touch one rotation input. Translate X is added last as a fifth.
    const std::pair<uint32_t, float> changes[] = {
        {kAngleMultiply, 0.9f}, {kWeirdify, 0.1f}, {kRotation, 0.8f}, {kSecondOffset, 0.2f}, {kTranslateX, 0.7f}};
    auto render = [&](FFInstanceID instance) {
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, bpp), FF_SUCCESS);
        return output;
    };
    FFInstanceID running = instantiatePlugin(plugin, w, h, 2);
    ASSERT_NE(running, nullptr);
    for (const auto& [index, value] : params)
        setParameter(plugin, running, index, value);
    std::vector<uint8_t> previous = render(running);
    for (const auto& change : changes) {
        SCOPED_TRACE(testing::Message() << "parameter " << change.first << " set to " << change.second);
        params.push_back(change);
        setParameter(plugin, running, change.first, change.second);
        const std::vector<uint8_t> frame = render(running);
        FFInstanceID fresh = instantiatePlugin(plugin, w, h, 2);
        ASSERT_NE(fresh, nullptr);
        for (const auto& [index, value] : params)
            setParameter(plugin, fresh, index, value);
        // The running instance must match a fresh one with the same settings, so values derived
        // from the parameters follow each change.
        EXPECT_EQ(frame, render(fresh));
        // Each change must visibly alter the frame; otherwise the equality above would prove
        // nothing.
        EXPECT_NE(frame, previous);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), fresh), FF_SUCCESS);
        previous = frame;
    }
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), running), FF_SUCCESS);
}

TEST_F(MirrorPrisms, CallPathsAndThreadCountsGiveTheSameFrames) {
    // These cases include odd sides (641 x 479), a very tall narrow frame (33 x 4000) and a
    // Multiply value small enough to reach a partial walk.
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {641, 479, 1, 1, {{kAngleMultiply, 0.3f}, {kTranslateX, 0.1f}, {kWeirdify, 0.7f}, {kSecondOffset, 0.8f}}},
        {640, 480, 2, 1, {{kMultiply, 0.00044f}, {kRotation, 0.3f}}},
        {33, 4000, 1, 1, {{kMultiply, 0.01f}, {kOffsetY, 0.9f}}},
    };
    // Each case is checked with two different input frames.
    for (const RenderCase& c : cases)
        expectSameFramesOnEveryPath(plugin, c, differentTestFrames(c, 2));
}

TEST_F(MirrorPrisms, SlotsWithSmallerPixels) {
    expectSmallerPixelSlotsHandled(plugin, {{kAngleMultiply, 0.4f}});
}

TEST_F(MirrorPrisms, InstantiateTakesOnly24And32BitFrames) {
    // Depth 0 is refused with a null instance.
    EXPECT_EQ(instantiatePlugin(plugin, 64, 48, 0), nullptr);
    for (uint32_t depth : {1u, 2u}) {
        FFInstanceID instance = instantiatePlugin(plugin, 1, 1, depth);
        ASSERT_NE(instance, nullptr);
        // Four bytes cover one 32-bit pixel. At depth 1 only the first three belong to the frame.
        std::vector<uint8_t> pixel = {10, 20, 30, 40};
        // On a 1 x 1 frame the pixel fetches itself, so it comes back unchanged at both depths.
        EXPECT_EQ(processInPlace(plugin, instance, pixel.data()), FF_SUCCESS);
        EXPECT_EQ(pixel, (std::vector<uint8_t>{10, 20, 30, 40}));
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

}  // namespace
