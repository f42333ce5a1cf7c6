// The layer warp: the published sample positions, the border clamp, small
// and very large frames, saturation and the fourth byte, and a cell-by-cell
// reference for random grids with any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <vector>

#include "platform/parallel_loop.h"
#include "tests/spheres/spheres_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

constexpr int32_t kPixel = 65536;

// A canvas whose every pixel names itself: x in byte 0 and y in byte 1
// (modulo 256); byte 2 holds x / 256, or y / 256 on frames narrower than 256.
bool namesRowInByte2(const SpheresInstance& s) {
    return s.width < 256;
}

void fillCanvasWithCoordinates(SpheresInstance& s) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint8_t* p = s.obj->fCanvas + (size_t(y) * s.width + x) * s.bytesPerPixel;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(namesRowInByte2(s) ? y >> 8 : x >> 8);
        }
}

struct Sample {
    int x, y;
};

// The canvas pixel that layer 1's warp put at (x, y); y modulo 256 unless
// the frame is narrower than 256.
Sample sampled(const SpheresInstance& s, int x, int y) {
    const uint8_t* p = s.accumulatorPixel(x, y);
    return namesRowInByte2(s) ? Sample{p[0], p[1] | p[2] << 8} : Sample{p[0] | p[2] << 8, p[1]};
}

struct WarpFixture {
    SpheresInstance s;
    std::vector<uint8_t> input;
    WarpFixture(int w, int h, int bpp = 4) : s(w, h, bpp), input(size_t(w) * h * bpp) {
        s.zeroOffsets();
        fillCanvasWithCoordinates(s);
    }
    WobbleNode& node(int row, int column) { return s.obj->wobbleFields[0].fCurrent[row * 32 + column]; }
    void warp() { warpLayer(s.obj, 1, s.bytesPerPixel, input.data()); }
    std::vector<int> columnsOfRow(int y, int x0, int x1) {
        std::vector<int> columns;
        for (int x = x0; x < x1; ++x)
            columns.push_back(sampled(s, x, y).x);
        return columns;
    }
};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

TEST(LayerWarp, ZeroOffsetsGiveTheCanvasWithTheBorderClamped) {
    for (int bpp : {3, 4}) {
        WarpFixture f(70, 50, bpp);
        ASSERT_NE(f.s.obj, nullptr);
        f.warp();
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 70; ++x) {
                const Sample got = sampled(f.s, x, y);
                ASSERT_EQ(got.x, std::clamp(x, 1, 68)) << x << "," << y << " bpp " << bpp;
                ASSERT_EQ(got.y, std::clamp(y, 1, 48)) << x << "," << y << " bpp " << bpp;
            }
    }
}

TEST(LayerWarp, OneMovedNodeBendsItsCells) {
    WarpFixture f(96, 96);
    ASSERT_NE(f.s.obj, nullptr);
    f.node(1, 1).dx = 8 * kPixel;
    f.warp();
    EXPECT_EQ(f.columnsOfRow(32, 32, 38), (std::vector<int>{40, 40, 41, 42, 43, 43}));
    EXPECT_EQ(f.columnsOfRow(33, 32, 38), (std::vector<int>{39, 40, 41, 42, 42, 43}));
    EXPECT_EQ(f.columnsOfRow(63, 32, 64), range(32, 64));
    // The cell to the left stretches: 31 steps of 1.25 pixels reach 38.75.
    EXPECT_EQ(sampled(f.s, 31, 32).x, 38);
    EXPECT_EQ(f.columnsOfRow(64, 1, 95), range(1, 95));
}

TEST(LayerWarp, CornersThatMeetSampleOneColumn) {
    WarpFixture f(96, 96);
    ASSERT_NE(f.s.obj, nullptr);
    f.node(1, 1).dx = 16 * kPixel;
    f.node(1, 2).dx = -16 * kPixel;
    f.warp();
    EXPECT_EQ(f.columnsOfRow(32, 32, 64), std::vector<int>(32, 48));
    std::vector<int> row33(16, 47);
    row33.insert(row33.end(), 16, 48);
    EXPECT_EQ(f.columnsOfRow(33, 32, 64), row33);
}

TEST(LayerWarp, PositionsOutsideTheFrameSampleTheSecondRowAndColumn) {
    WarpFixture f(64, 64);
    ASSERT_NE(f.s.obj, nullptr);
    f.node(0, 0) = {-16 * kPixel, -16 * kPixel};
    f.warp();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(sampled(f.s, x, y).x, 1) << x << "," << y;
            EXPECT_EQ(sampled(f.s, x, y).y, 1) << x << "," << y;
        }
}

// The grid repeats every 1024 pixels, while positions keep growing.
TEST(LayerWarp, GridRepeatsEvery1024Pixels) {
    WarpFixture f(1100, 70);
    ASSERT_NE(f.s.obj, nullptr);
    f.node(1, 1).dx = 8 * kPixel;
    f.warp();
    std::vector<int> shifted;
    for (int c : {40, 40, 41, 42, 43, 43})
        shifted.push_back(c + 1024);
    EXPECT_EQ(f.columnsOfRow(32, 32 + 1024, 38 + 1024), shifted);
}

// Sides of 1 or 2 pixels have no inner pixel: every sample takes index 0
// on that axis, and the other axis is sampled as usual.
TEST(LayerWarp, SidesUnderThreePixelsSampleIndexZero) {
    const std::pair<int, int> sizes[] = {{1, 40}, {2, 40}, {40, 1}, {40, 2}, {1, 1}, {2, 2}};
    for (const auto& [w, h] : sizes) {
        WarpFixture f(w, h);
        ASSERT_NE(f.s.obj, nullptr);
        f.warp();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Sample got = sampled(f.s, x, y);
                EXPECT_EQ(got.x, w < 3 ? 0 : std::clamp(x, 1, w - 2)) << w << "x" << h << " at " << x << "," << y;
                EXPECT_EQ(got.y, h < 3 ? 0 : std::clamp(y, 1, h - 2)) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// Positions beyond 32767 pixels do not wrap; sides of 32767, the largest the
// four-at-a-time gather takes, give its source index in full.
TEST(LayerWarp, VeryWideAndTallFramesKeepTheirPositions) {
    for (const auto& [w, h] : {std::pair{40000, 3}, std::pair{3, 40000}, std::pair{32767, 3}, std::pair{100, 32767}}) {
        WarpFixture f(w, h);
        ASSERT_NE(f.s.obj, nullptr);
        f.warp();
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                const Sample got = sampled(f.s, x, y);
                ASSERT_EQ(got.x, x) << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(got.y, namesRowInByte2(f.s) ? y : y & 255) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

TEST(LayerWarp, LayerOneAssignsAndLaterLayersAddWithSaturation) {
    for (int bpp : {3, 4}) {
        SpheresInstance s(40, 40, bpp);
        ASSERT_NE(s.obj, nullptr);
        s.zeroOffsets();
        std::vector<uint8_t> input(s.frameBytes());
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = uint8_t(i * 7);
        const uint8_t canvas[4] = {100, 0, 20, 7}, earlier[4] = {200, 255, 10, 99};
        for (size_t i = 0; i < s.frameBytes(); ++i)
            s.obj->fCanvas[i] = canvas[i % bpp];
        for (int layer = 1; layer <= 3; ++layer) {
            for (size_t i = 0; i < s.frameBytes(); ++i)
                s.obj->fAccumulator[i] = earlier[i % bpp];
            warpLayer(s.obj, layer, bpp, input.data());
            for (size_t p = 0; p < s.frameBytes(); p += bpp) {
                const uint8_t* got = s.obj->fAccumulator + p;
                const std::vector<int> expected =
                    layer == 1 ? std::vector<int>{100, 0, 20, 99} : std::vector<int>{255, 255, 30, bpp == 4 ? input[p + 3] : 0};
                ASSERT_EQ(got[0], expected[0]) << "layer " << layer << " bpp " << bpp;
                ASSERT_EQ(got[1], expected[1]) << "layer " << layer << " bpp " << bpp;
                ASSERT_EQ(got[2], expected[2]) << "layer " << layer << " bpp " << bpp;
                if (bpp == 4) {
                    ASSERT_EQ(got[3], expected[3]) << "layer " << layer << " fourth byte";
                }
            }
        }
    }
}

// The warp as the rules tell it: cell by cell, edge points stepped row by
// row and positions pixel by pixel.
std::vector<uint8_t> referenceWarp(const SpheresInstance& s, int layer, const std::vector<uint8_t>& input) {
    const int64_t w = s.width, h = s.height, bpp = s.bytesPerPixel;
    std::vector<uint8_t> out = s.accumulator();
    const WobbleNode* grid = s.obj->wobbleFields[layer - 1].fCurrent;
    auto node = [&](int64_t row, int64_t column) { return grid[(row % 32) * 32 + column % 32]; };
    for (int64_t i = 0; i < (h >> 5) + 1; ++i) {
        for (int64_t c = 0; c < (w >> 5) + 1; ++c) {
            const WobbleNode t0 = node(i, c), t1 = node(i, c + 1), b0 = node(i + 1, c), b1 = node(i + 1, c + 1);
            int64_t lx = 32 * c * kPixel + t0.dx, ly = 32 * i * kPixel + t0.dy;
            int64_t rx = 32 * (c + 1) * kPixel + t1.dx, ry = 32 * i * kPixel + t1.dy;
            const int64_t dlx = (32 * c * kPixel + b0.dx - lx) >> 5, dly = (32 * (i + 1) * kPixel + b0.dy - ly) >> 5;
            const int64_t drx = (32 * (c + 1) * kPixel + b1.dx - rx) >> 5,
                          dry = (32 * (i + 1) * kPixel + b1.dy - ry) >> 5;
            for (int64_t t = 0; t < 32; ++t, lx += dlx, ly += dly, rx += drx, ry += dry) {
                const int64_t y = 32 * i + t;
                if (y >= h)
                    continue;
                const int64_t sxStep = (rx - lx) >> 5, syStep = (ry - ly) >> 5;
                int64_t qx = lx, qy = ly;
                for (int64_t u = 0; u < 32 && 32 * c + u < w; ++u, qx += sxStep, qy += syStep) {
                    int64_t sx = qx >> 16, sy = qy >> 16;
                    sx = std::min(std::max(sx, int64_t(1)), std::max(w - 2, int64_t(0)));
                    sy = std::min(std::max(sy, int64_t(1)), std::max(h - 2, int64_t(0)));
                    const uint8_t* src = s.obj->fCanvas + (sy * w + sx) * bpp;
                    uint8_t* dst = out.data() + (y * w + 32 * c + u) * bpp;
                    for (int b = 0; b < 3; ++b)
                        dst[b] = layer == 1 ? src[b] : uint8_t(std::min(255, dst[b] + src[b]));
                    if (layer > 1 && bpp == 4)
                        dst[3] = input[(y * w + 32 * c + u) * 4 + 3];
                }
            }
        }
    }
    return out;
}

TEST(LayerWarp, MatchesTheCellByCellRuleForAnyThreadCountAndOrder) {
    const int sizes[][3] = {{640, 480, 4}, {1100, 70, 3}, {97, 1061, 4}, {33, 33, 3}};
    const int savedThreads = omp_get_max_threads();
    setRandom15State(1);
    for (const auto& size : sizes) {
        SpheresInstance s(size[0], size[1], size[2]);
        ASSERT_NE(s.obj, nullptr);
        // Fractional offsets, as drifting makes them.
        for (WobbleField& field : s.obj->wobbleFields)
            for (int i = 0; i < 7; ++i)
                driftWobbleField(&field);
        const std::vector<uint8_t> canvas = makeTestFrame(size[0], size[1], size[2], 3);
        const std::vector<uint8_t> input = makeTestFrame(size[0], size[1], size[2], 4);
        const std::vector<uint8_t> earlier = makeTestFrame(size[0], size[1], size[2], 5);
        std::copy(canvas.begin(), canvas.end(), s.obj->fCanvas);
        for (int layer = 1; layer <= 3; ++layer) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << "x" << size[2] << " layer " << layer);
            std::copy(earlier.begin(), earlier.end(), s.obj->fAccumulator);
            const std::vector<uint8_t> expected = referenceWarp(s, layer, input);
            for (const auto& [threads, scrambled] : {std::pair{1, false}, std::pair{8, false}, std::pair{8, true}}) {
                omp_set_num_threads(threads);
                setParallelScrambledOrderForTesting(scrambled);
                std::copy(earlier.begin(), earlier.end(), s.obj->fAccumulator);
                warpLayer(s.obj, layer, size[2], input.data());
                EXPECT_TRUE(s.accumulator() == expected) << threads << " threads, scrambled " << scrambled;
            }
        }
    }
    setParallelScrambledOrderForTesting(false);
    omp_set_num_threads(savedThreads);
}

}  // namespace
