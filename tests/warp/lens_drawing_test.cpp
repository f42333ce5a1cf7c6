// Lens placement, drawing into the sample map, resampling, and the frame
// driver against a plain whole-frame reset, draw and resample.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/memory.h"
#include "platform/parallel_loop.h"
#include "tests/support/plugin_host.h"
#include "tests/warp/lens_test_instance.h"
#include "warp/lens/lens_drawing.h"
#include "warp/lens/lens_resample.h"

namespace {

// Expected square for one lens. The side is 2 * half, with its corner at (left, top). The ranges
// x0..x1 and y0..y1 are the square clipped to the frame, with exclusive ends. For example, left 21
// and half 11 give x1 = 21 + 22 = 43. Left -14 gives x0 = 0 and x1 = 8.
struct PlacementCase {
    const char* what;
    int width, height;
    std::vector<std::pair<LensParam, float>> params;
    Vec3f lens;
    bool kept;
    int64_t left, top;
    int32_t half;
    int64_t x0, x1, y0, y1;
};

TEST(LensPlacement, CentreSizeAndClipping) {
    const float offsetFor37 = 0.5f - 3.7f / 153.6f;  // "Origin X" giving a screen offset of about -3.7 at 64 wide
    const PlacementCase cases[] = {
        {"box centre at the defaults: centred, side 22", 64, 48, {}, {0, 0, 0}, true, 21, 13, 11, 21, 43, 13, 35},
        {"\"Dot Scale\" 0: side 10", 64, 48, {{kDotScale, 0.0f}}, {0, 0, 0}, true, 27, 19, 5, 27, 37, 19, 29},
        {"odd side 11 covers 10 pixels", 64, 48, {{kDotScale, 0.17578125f}}, {0, 0, 0}, true, 27, 19, 5, 27, 37, 19,
         29},
        // At z = -384 the depth sum is 0 at the default "Origin Z" and the lens is not drawn.
        {"near the low-z face: side 150", 640, 480, {}, {0, 0, -380}, true, 245, 165, 75, 245, 395, 165, 315},
        {"high-z face: side 298", 640, 480, {}, {0, 0, 384}, true, 171, 91, 149, 171, 469, 91, 389},
        {"centre -3.7 truncates to -3, clipped at the left edge", 64, 48, {{kOriginX, offsetFor37}}, {-32, 0, 0},
         true, -14, 13, 11, 0, 8, 13, 35},
        {"wholly outside: not kept", 64, 48, {}, {-100, 0, 0}, false, 0, 0, 0, 0, 0, 0, 0},
        {"\"Angle Z\" a quarter turn takes x to y", 64, 48, {{kAngleZ, 0.75f}}, {10, 0, 0}, true, 21, 23, 11, 21, 43,
         23, 45},
        {"\"Angle X\" a quarter turn takes z to -y", 64, 48, {{kAngleX, 0.75f}}, {0, 0, 10}, true, 21, 3, 11, 21, 43,
         3, 25},
        {"\"Angle Y\" a quarter turn takes z to x", 64, 48, {{kAngleY, 0.75f}}, {0, 0, 10}, true, 31, 13, 11, 31, 53,
         13, 35},
        // Depth factor (384 - 100) / 768 gives a side of 149.33 * 1.3698 = 204.56.
        {"\"Angle Y\" a quarter turn takes x to -z: side 204", 640, 480, {{kAngleY, 0.75f}}, {100, 0, 0}, true, 218,
         138, 102, 218, 422, 138, 342},
        // Depth factor (384 + 100) / 768 gives a side of 149.33 * 1.6302 = 243.44.
        {"\"Angle X\" a quarter turn takes y to z: side 243", 640, 480, {{kAngleX, 0.75f}}, {0, 100, 0}, true, 199,
         119, 121, 199, 441, 119, 361},
        {"\"Angle Z\" a quarter turn takes y to -x: centre x 22", 64, 48, {{kAngleZ, 0.75f}}, {0, 10, 0}, true, 11,
         13, 11, 11, 33, 13, 35},
        // Translate X 0 shifts x by -7.68 (centre 313), Translate Z 1 shifts z
        // by 7.68: depth factor 0.51, side 225.49.
        {"\"Translate Z\" shifts the depth, \"Translate X\" the column", 640, 480,
         {{kTranslateX, 0.0f}, {kTranslateZ, 1.0f}}, {0, 0, 0}, true, 201, 128, 112, 201, 425, 128, 352},
        {"depth sum 0: not drawn", 64, 48, {{kOriginZ, 0.25f}}, {0, 0, 0}, false, 0, 0, 0, 0, 0, 0, 0},
        {"beyond 32 bits: not drawn", 64, 48, {}, {3e9f, 0, 0}, false, 0, 0, 0, 0, 0, 0, 0},
        {"not a number: not drawn", 64, 48, {}, {0, std::numeric_limits<float>::quiet_NaN(), 0}, false, 0, 0, 0, 0, 0,
         0, 0},
        {"at the 32-bit edge: far outside, nothing wraps", 64, 48, {}, {2147483520.0f, -2147483520.0f, 0}, false, 0, 0,
         0, 0, 0, 0, 0},
    };
    // Each case builds a fresh instance, so parameters set by one case never reach the next.
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        LensInstance lens(c.width, c.height);
        ASSERT_NE(lens.obj, nullptr);
        for (const auto& [p, value] : c.params)
            lens.set(p, value);
        const LensFrameValues v = lens.values();
        // The rotations that values() derived from the angle parameters are copied onto the
        // object, so the placement reflects this case's angles.
        lens.obj->rotationX = v.rotationX;
        lens.obj->rotationY = v.rotationY;
        lens.obj->rotationZ = v.rotationZ;
        // Only the first lens position is placed.
        lens.obj->activeLensCount = 1;
        lens.obj->fLensPositions[0] = Vec4f{c.lens.x, c.lens.y, c.lens.z, 1.0f};
        LensSquare squares[kLensCount];
        const int count = placeLensSquares(lens.obj, v, squares);
        // A rejected lens gives no square at all, so its expected geometry is never read.
        ASSERT_EQ(count, c.kept ? 1 : 0);
        if (!c.kept)
            continue;
        const LensSquare& s = squares[0];
        EXPECT_EQ(s.left, c.left);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.half, c.half);
        EXPECT_EQ(s.x0, c.x0);
        EXPECT_EQ(s.x1, c.x1);
        EXPECT_EQ(s.y0, c.y0);
        EXPECT_EQ(s.y1, c.y1);
    }
}

// Every entry starts at its own pixel coordinates. Entries outside a drawn square keep them, as
// the drawing test checks.
std::vector<SamplePoint> identityMap(int width, int height) {
    std::vector<SamplePoint> map(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        resetSampleSpan(map.data() + size_t(y) * width, y, 0, width);
    return map;
}

// A 10-pixel lens in the middle of a 64x48 frame at "Lens Strength" 0.08;
// the values were computed independently from the profile formula.
TEST(LensDrawing, PullsEntriesTowardTheCentreByTheProfile) {
    LensInstance lens(64, 48);
    ASSERT_NE(lens.obj, nullptr);
    // "Dot Scale" 0 gives the 10-pixel square from the placement cases: left 27, top 19, centre
    // (32, 24).
    lens.set(kDotScale, 0.0f);
    lens.obj->activeLensCount = 1;
    lens.obj->fLensPositions[0] = Vec4f{0, 0, 0, 1};
    const LensFrameValues v = lens.values();
    LensSquare squares[kLensCount];
    ASSERT_EQ(placeLensSquares(lens.obj, v, squares), 1);
    std::vector<SamplePoint> map = identityMap(64, 48);
    const LensProfileShape shape = lensProfileShape(lens.obj->head.videoInfo);
    for (int y = 0; y < 48; ++y)
        drawLensRow(map.data() + y * 64, y, squares, 1, lens.obj->fLensProfile, shape, v.pushGain);
    struct Entry {
        int x, y;
        float mx, my;
    };
    // On centre row 24 the vertical offset is 0, so (34, 24) moves only in x, toward the centre
    // column 32. Pixel (29, 21) lies up and left of the centre, so both of its coordinates grow.
    const Entry entries[] = {{34, 24, 33.47593688964844f, 24.0f},
                             {29, 21, 29.065624237060547f, 21.065624237060547f},
                             {36, 28, 36.0f, 28.0f},   // profile 0 at the square's far corner
                             {27, 19, 27.0f, 19.0f},   // and on its first row and column
                             {37, 24, 37.0f, 24.0f},   // outside the square
                             {32, 29, 32.0f, 29.0f}};
    for (const Entry& e : entries) {
        // The comparisons are exact: the expected values match to the bit, not just within a
        // tolerance.
        EXPECT_EQ(map[e.y * 64 + e.x].x, e.mx) << e.x << ", " << e.y;
        EXPECT_EQ(map[e.y * 64 + e.x].y, e.my) << e.x << ", " << e.y;
    }
}

// A 23-pixel lens off the centre with a push gain above 1; the sum of the
// bit patterns of every map entry was computed independently.
TEST(LensDrawing, WholeMapMatchesAnIndependentComputation) {
    LensInstance lens(64, 48);
    ASSERT_NE(lens.obj, nullptr);
    lens.set(kLensStrength, 0.37f);
    lens.obj->activeLensCount = 1;
    lens.obj->fLensPositions[0] = Vec4f{3, -2, 5, 1};
    const LensFrameValues v = lens.values();
    LensSquare squares[kLensCount];
    ASSERT_EQ(placeLensSquares(lens.obj, v, squares), 1);
    // The lens placed at (3, -2, 5) must come out with half 11 before the map is checked.
    EXPECT_EQ(squares[0].half, 11);
    std::vector<SamplePoint> map = identityMap(64, 48);
    const LensProfileShape shape = lensProfileShape(lens.obj->head.videoInfo);
    for (int y = 0; y < 48; ++y)
        drawLensRow(map.data() + y * 64, y, squares, 1, lens.obj->fLensProfile, shape, v.pushGain);
    // Each entry's raw float bits are read as two 32-bit words and added over all 3072 entries.
    // Any bit-level drift in the profile weights or in the push moves this sum away from the
    // independent value.
    uint64_t sum = 0;
    for (const SamplePoint& e : map) {
        uint32_t bits[2];
        std::memcpy(bits, &e, sizeof bits);
        sum += uint64_t(bits[0]) + bits[1];
    }
    EXPECT_EQ(sum, 6646095833842ull);
    // One entry is also checked on its own, so an error that happens to cancel in the sum is still
    // caught.
    EXPECT_EQ(map[20 * 64 + 30].x, 34.24921798706055f);
    EXPECT_EQ(map[20 * 64 + 30].y, 21.699687957763672f);
}

// A lens whose square spans the profile one entry per pixel, drawn row by
// row over the whole table: skipping the entries outside the circle changes
// nothing, for either table.
TEST(LensDrawing, EveryProfileRowAsAWholeSquare) {
    // The two frame sides give different profile shapes, including the large one used for very
    // wide frames.
    for (const uint32_t frameSide : {640u, 4100u}) {
        const LensProfileShape shape = lensProfileShape(VideoInfoStruct{frameSide, 8, 2, 1});
        SCOPED_TRACE(testing::Message() << "side " << shape.side);
        int16_t* profile = buildLensProfile(shape);
        ASSERT_NE(profile, nullptr);
        const int32_t side = shape.side, half = side / 2;
        // The square sits 3 columns left of the frame, so it is clipped to columns 0..side-4, and
        // row y maps to profile row y. Column x reads profile entry x + 3.
        const LensSquare square{-3, 0, half, 8388608 / side, 0, side - 3, 0, side};
        const float pushGain = 1.3f;
        std::vector<SamplePoint> row(static_cast<size_t>(side)), expected;
        int mismatches = 0;
        for (int32_t y = 0; y < side; ++y) {
            resetSampleSpan(row.data(), y, 0, side);
            // The expected row is built from the reset row by adding the push for every clipped
            // column, without skipping any profile entry.
            expected = row;
            drawLensRow(row.data(), y, &square, 1, profile, shape, pushGain);
            const int16_t* profileRow = lensProfileRow(profile, shape, y);
            for (int32_t x = 0; x < side - 3; ++x) {
                const int32_t a = x + 3;
                // Each weight is the profile entry scaled by the shape's divisor, the same scaling
                // drawLensRow must use.
                const float w = float(profileRow[a]) / shape.divisor;
                expected[x].x += float(-(a - half)) * pushGain * w;
                expected[x].y += float(-(y - half)) * pushGain * w;
            }
            // Rows are compared byte for byte, so any difference in rounding or in the sign of
            // zero counts. At most one mismatch is counted per row.
            if (std::memcmp(row.data(), expected.data(), row.size() * sizeof(SamplePoint)) != 0)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
        // The table from buildLensProfile is released with alignedFree.
        alignedFree(profile);
    }
}

// The frame as a plain pipeline: whole-map reset, each lens drawn column by
// column over its whole square with the edge checks, whole-frame resampling.
std::vector<uint8_t> referenceFrame(const LensInstance& lens, const std::vector<uint8_t>& input) {
    const int w = lens.width, h = lens.height, p = lens.bytesPerPixel;
    const ParamSlot* params = lens.obj->head.params;
    const LensFrameValues v = lens.values();
    std::vector<SamplePoint> map = identityMap(w, h);
    LensSquare squares[kLensCount];
    // No squares are placed while drawing is disabled, so the map stays at its identity.
    const int count = v.drawEnabled ? placeLensSquares(lens.obj, v, squares) : 0;
    const LensProfileShape shape = lensProfileShape(lens.obj->head.videoInfo);
    for (int i = 0; i < count; ++i) {
        const LensSquare& s = squares[i];
        // Every position of the full square is walked. Positions that fall off the frame are
        // skipped one by one instead of clipping the range up front.
        for (int64_t a = 0; a < 2 * s.half; ++a) {
            const int64_t x = s.left + a;
            if (x < 0 || x >= w)
                continue;
            for (int64_t b = 0; b < 2 * s.half; ++b) {
                const int64_t y = s.top + b;
                if (y < 0 || y >= h)
                    continue;
                // The square offsets a and b are scaled by profileStep and shifted down to index
                // the profile, which lets a square of any side read the same table.
                const int32_t t = lensProfileRow(lens.obj->fLensProfile, shape,
                                                 int32_t((s.profileStep * b) >> shape.shift))[(s.profileStep * a) >>
                                                                                               shape.shift];
                const float weight = float(t) / shape.divisor;
                // Offsets are negated, so an entry left of the centre, where a < half, gains x and
                // samples from nearer the centre, scaled by the gain and the profile weight.
                map[y * w + x].x += float(-(a - s.half)) * v.pushGain * weight;
                map[y * w + x].y += float(-(b - s.half)) * v.pushGain * weight;
            }
        }
    }
    // The alpha rule applies only to 4-byte pixels, and only when "Alpha Switch" is above 0.5.
    const bool alphaRule = p == 4 && params[kAlphaSwitch].value > 0.5f;
    std::vector<uint8_t> out(input.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const SamplePoint m = map[y * w + x];
            const int sx = std::clamp(truncToInt32(m.x), 0, w - 1), sy = std::clamp(truncToInt32(m.y), 0, h - 1);
            const size_t s = (size_t(sy) * w + sx) * p, d = (size_t(y) * w + x) * p;
            std::memcpy(&out[d], &input[s], 3);
            // Under the rule, the source alpha is taken only when the entry moved at least one
            // whole row and the clamped column differs. Otherwise the pixel keeps its own alpha.
            // For example, (15.5, 10.3) at pixel (10, 10) moves 0.3 rows and keeps its own alpha.
            if (p == 4)
                out[d + 3] = (!alphaRule || (std::fabs(m.y - float(y)) >= 1.0f && sx != x)) ? input[s + 3]
                                                                                            : input[d + 3];
        }
    }
    return out;
}

// Random lens states with many overlapping lenses, strong pushes and edge
// clipping: the row bands give the plain pipeline's bytes for 1 and 8
// threads and for blocks handed out in a scrambled order.
TEST(LensFrame, RowBandsGiveThePlainPipelinesBytes) {
    struct Case {
        int w, h, bpp;
        std::vector<std::pair<LensParam, float>> params;
    };
    const Case cases[] = {
        {160, 120, 4, {{kLensStrength, 1.0f}, {kNumLenses, 1.0f}, {kAlphaSwitch, 0.8f}}},
        {161, 97, 3, {{kLensStrength, 0.3f}, {kNumLenses, 0.7f}, {kDotScale, 0.6f}, {kAngleY, 0.3f}}},
        {97, 161, 4, {{kLensStrength, 0.08f}, {kNumLenses, 0.5f}, {kOriginX, 0.7f}, {kTranslateZ, 0.9f}}},
        {4100, 6, 4, {{kLensStrength, 0.5f}, {kNumLenses, 1.0f}}},  // the large profile, which ends at half height
    };
    uint32_t state = 99;
    // A linear congruential generator with a fixed seed. The top 24 bits scaled to [0, 1), less
    // 0.5, give values in [-range/2, range/2). The state carries across cases, so each case gets
    // different positions.
    auto nextFloat = [&state](float range) {
        state = state * 1664525u + 1013904223u;
        return (float(state >> 8) / 16777216.0f - 0.5f) * range;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bpp " << c.bpp);
        LensInstance lens(c.w, c.h, c.bpp);
        ASSERT_NE(lens.obj, nullptr);
        for (const auto& [p, value] : c.params)
            lens.set(p, value);
        lens.set(kSpeed, 0.0f);  // positions stay as set
        // This is the same ready flag scatterLenses sets. The positions below are written by hand
        // instead of scattered.
        lens.obj->fLensesReady = 1;
        // All three coordinates of every lens are drawn within the cloud span, centred on 0, so
        // many lenses overlap and some clip at the frame edges.
        const float m = lens.values().cloudSpan;
        for (int i = 0; i < kLensCount; ++i) {
            lens.obj->fLensPositions[i] = Vec4f{nextFloat(m), nextFloat(m), nextFloat(m), 1.0f};
            lens.obj->fLensVelocities[i] = Vec3f{0, 0, 0};
        }
        const std::vector<uint8_t> input = makeTestFrame(c.w, c.h, c.bpp);
        std::vector<uint8_t> first(input.size());
        // The first run uses separate input and output buffers and is checked against the plain
        // pipeline.
        ASSERT_EQ(lens.frame(input.data(), first.data()), FF_SUCCESS);
        const std::vector<uint8_t> expected = referenceFrame(lens, input);
        EXPECT_TRUE(first == expected);
        // The output must differ from the input, so the comparison cannot pass on a frame the
        // lenses left untouched.
        EXPECT_NE(first, input);
        // Each setting runs in place, with the same buffer as input and output. Every run must
        // reproduce the first run's bytes.
        for (const auto& [threads, scrambled] : {std::pair{1, false}, std::pair{8, true}, std::pair{8, false}}) {
            omp_set_num_threads(threads);
            setParallelScrambledOrderForTesting(scrambled);
            std::vector<uint8_t> frame = input;  // in place this time
            EXPECT_EQ(lens.frame(frame.data(), frame.data()), FF_SUCCESS);
            EXPECT_TRUE(frame == expected) << threads << " threads" << (scrambled ? ", scrambled" : "");
        }
        // The scrambled order is switched off after each case, and 8 threads are left set.
        setParallelScrambledOrderForTesting(false);
        omp_set_num_threads(8);
    }
}

// Map entries for pixel (10, 10) of a 32x32 frame, and where they sample.
TEST(LensResample, AlphaRuleAndColumnClamping) {
    const int w = 32, h = 32;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 4);
    auto pixel = [&](int x, int y) { return &input[(size_t(y) * w + x) * 4]; };
    // Infinite and NaN entries check that out-of-range coordinates still land inside the frame.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int x, y;
        SamplePoint m;
        int sx, sy;
        bool ownAlpha;  // with the rule on
    };
    // For the alpha flag: (15, 9) moves exactly one row to another column, so it takes the source
    // alpha. (10.9, 14) truncates to its own column, and (42, 22) at x = 31 clamps onto column 31.
    // Both keep their own alpha.
    const Case cases[] = {
        {10, 10, {15.5f, 10.3f}, 15, 10, true},     // moved less than a row
        {10, 10, {15.0f, 9.0f}, 15, 9, false},
        {10, 10, {10.9f, 14.0f}, 10, 14, true},     // same column
        {10, 10, {-3.0f, 20.0f}, 0, 20, false},
        {31, 20, {42.0f, 22.0f}, 31, 22, true},     // clamped onto its own column
        {10, 10, {-0.7f, 10.0f}, 0, 10, true},
        {10, 10, {-5.2f, 3.0f}, 0, 3, false},
        {10, 10, {31.99f, 3.0f}, 31, 3, false},
        {10, 10, {132.0f, 40.0f}, 31, 31, false},
        {10, 10, {3e9f, 3.0f}, 0, 3, false},        // beyond 32 bits: the first column
        {10, 10, {nan, 3.0f}, 0, 3, false},
        {10, 10, {20.0f, -inf}, 20, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y << " map " << c.m.x << ", " << c.m.y);
        // The map row is the identity except at c.x.
        std::vector<SamplePoint> mapRow(w);
        resetSampleSpan(mapRow.data(), c.y, 0, w);
        mapRow[c.x] = c.m;
        // The whole row, so the entry goes through the batched conversion;
        // every other pixel of the row is its own.
        for (bool rule : {false, true}) {
            std::vector<uint8_t> outRow(w * 4, 0);
            // The output row has the width of the frame, and the span covers every column, 0 up to
            // w.
            resampleSpan(outRow.data(), input.data(), mapRow.data(), c.y, 0, w, w, h, 4, rule);
            const uint8_t* got = &outRow[c.x * 4];
            EXPECT_EQ(std::memcmp(got, pixel(c.sx, c.sy), 3), 0) << "rule " << rule;
            EXPECT_EQ(got[3], (rule && c.ownAlpha) ? pixel(c.x, c.y)[3] : pixel(c.sx, c.sy)[3]) << "rule " << rule;
            // Every other column must come back as its own input pixel, alpha included.
            for (int x = 0; x < w; ++x)
                EXPECT_TRUE(x == c.x || std::memcmp(&outRow[x * 4], pixel(x, c.y), 4) == 0) << "column " << x;
            // The last entry alone, as a span's tail.
            std::vector<uint8_t> single(w * 4, 0);
            // The same entry resampled as a one-pixel span must give the same 4 bytes as the
            // batched row.
            resampleSpan(single.data(), input.data(), mapRow.data(), c.y, c.x, c.x + 1, w, h, 4, rule);
            EXPECT_EQ(std::memcmp(&single[c.x * 4], got, 4), 0) << "rule " << rule;
        }
        // The 3-byte path, without the alpha rule, must read the same source pixel.
        const std::vector<uint8_t> input3 = makeTestFrame(w, h, 3);
        std::vector<uint8_t> outRow3(w * 3, 0);
        resampleSpan(outRow3.data(), input3.data(), mapRow.data(), c.y, 0, w, w, h, 3, false);
        EXPECT_EQ(std::memcmp(&outRow3[c.x * 3], &input3[(size_t(c.sy) * w + c.sx) * 3], 3), 0);
    }
}

}  // namespace
