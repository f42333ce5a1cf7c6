// The layer warp, here from whole canvases: the published sample positions,
// the border clamp, small and very large frames, the saturated sum and the
// fourth byte, and a cell-by-cell reference for random grids in tiles of any
// shape and order.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "spheres/spheres_bands.h"
#include "tests/spheres/spheres_reference.h"
#include "tests/spheres/spheres_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

constexpr int32_t kPixel = 65536;

// The three layers' whole canvases warped into the accumulator (and into
// `output` unless it is null) in pixel rows [y0, y1) and columns [x0, x1).
void warpWholeCanvases(SpheresInstance& s, const std::vector<uint8_t>* canvases, const uint8_t* input,
                       uint8_t* output, int y0, int y1, int x0, int x1) {
    LayerCanvas layers[kLayerCount];
    for (int k = 0; k < kLayerCount; ++k)
        layers[k] = LayerCanvas{canvases[k].data(), -1, s.width, 0};
    warpThreeLayerPixels(s.obj, s.bytesPerPixel, input, output, layers, y0, y1, x0, x1);
}

// A canvas whose every pixel names itself: x in byte 0 and y in byte 1
// (modulo 256); byte 2 holds x / 256, or y / 256 on frames narrower than 256.
bool namesRowInByte2(const SpheresInstance& s) {
    return s.width < 256;
}

void fillCanvasWithCoordinates(SpheresInstance& s, std::vector<uint8_t>& canvas) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint8_t* p = canvas.data() + (size_t(y) * s.width + x) * s.bytesPerPixel;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(namesRowInByte2(s) ? y >> 8 : x >> 8);
        }
}

struct Sample {
    int x, y;
};

// The canvas pixel that layer 1's warp put at (x, y), the other layers'
// canvases being clear; y modulo 256 unless the frame is narrower than 256.
Sample sampled(const SpheresInstance& s, int x, int y) {
    const uint8_t* p = s.accumulatorPixel(x, y);
    return namesRowInByte2(s) ? Sample{p[0], p[1] | p[2] << 8} : Sample{p[0] | p[2] << 8, p[1]};
}

struct WarpFixture {
    SpheresInstance s;
    std::vector<uint8_t> input;
    std::vector<uint8_t> canvases[kLayerCount];
    WarpFixture(int w, int h, int bpp = 4) : s(w, h, bpp), input(size_t(w) * h * bpp) {
        s.zeroOffsets();
        for (std::vector<uint8_t>& canvas : canvases)
            canvas.assign(input.size(), 0);
        fillCanvasWithCoordinates(s, canvases[0]);
    }
    WobbleNode& node(int row, int column) { return s.obj->wobbleFields[0].fCurrent[row * 32 + column]; }
    void warp() { warpWholeCanvases(s, canvases, input.data(), nullptr, 0, s.height, 0, s.width); }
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

// Each byte is the saturated sum of the layers' bytes, whatever their
// order; the fourth byte of a 4-byte pixel is the input's. The accumulator
// and the output get the same bytes.
TEST(LayerWarp, LayersAddWithSaturationAndTheFourthByteIsTheInputs) {
    struct Case {
        uint8_t layers[3][4];
        uint8_t sum[3];
    };
    const Case cases[] = {
        {{{100, 0, 20, 7}, {155, 1, 10, 9}, {1, 0, 200, 11}}, {255, 1, 230}},
        {{{200, 255, 10, 1}, {0, 0, 0, 2}, {54, 0, 245, 3}}, {254, 255, 255}},
        {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 0, 0}},
        {{{255, 254, 1, 0}, {255, 1, 127, 0}, {255, 0, 127, 0}}, {255, 255, 255}},
    };
    for (int bpp : {3, 4}) {
        SpheresInstance s(40, 40, bpp);
        ASSERT_NE(s.obj, nullptr);
        s.zeroOffsets();
        std::vector<uint8_t> input(s.frameBytes());
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = uint8_t(i * 7);
        for (const Case& c : cases) {
            std::vector<uint8_t> canvases[kLayerCount];
            for (int k = 0; k < kLayerCount; ++k) {
                canvases[k].resize(s.frameBytes());
                for (size_t i = 0; i < s.frameBytes(); ++i)
                    canvases[k][i] = c.layers[k][i % bpp];
            }
            std::vector<uint8_t> output(s.frameBytes(), 0x5A);
            std::fill(s.obj->fAccumulator, s.obj->fAccumulator + s.frameBytes(), 0x33);
            warpWholeCanvases(s, canvases, input.data(), output.data(), 0, 40, 0, 40);
            EXPECT_TRUE(s.accumulator() == output) << "bpp " << bpp;
            for (size_t p = 0; p < s.frameBytes(); p += bpp) {
                ASSERT_EQ(output[p], c.sum[0]) << "bpp " << bpp;
                ASSERT_EQ(output[p + 1], c.sum[1]) << "bpp " << bpp;
                ASSERT_EQ(output[p + 2], c.sum[2]) << "bpp " << bpp;
                if (bpp == 4) {
                    ASSERT_EQ(output[p + 3], input[p + 3]) << "fourth byte";
                }
            }
        }
    }
}

// Tiles of a strip of columns (a multiple of 32 wide) by a band of rows, in
// a shuffled order.
struct Tile {
    int x0, x1, y0, y1;
};
std::vector<Tile> shuffledTiles(int width, int height, int stripWidth, int bandRows, uint32_t seed) {
    std::vector<Tile> tiles;
    for (int y0 = 0; y0 < height; y0 += bandRows)
        for (int x0 = 0; x0 < width; x0 += stripWidth)
            tiles.push_back(Tile{x0, std::min(width, x0 + stripWidth), y0, std::min(height, y0 + bandRows)});
    std::shuffle(tiles.begin(), tiles.end(), std::mt19937(seed));
    return tiles;
}

TEST(LayerWarp, MatchesTheCellByCellRuleInTilesOfAnyShapeAndOrder) {
    const int sizes[][3] = {{640, 480, 4}, {1100, 70, 3}, {97, 1061, 4}, {33, 33, 3}, {301, 203, 4}};
    struct Tiling {
        int stripWidth, bandRows;
    };
    const Tiling tilings[] = {{1 << 20, 1 << 20}, {32, 7}, {512, 64}, {96, 1}};
    setRandom15State(1);
    for (const auto& size : sizes) {
        SpheresInstance s(size[0], size[1], size[2]);
        ASSERT_NE(s.obj, nullptr);
        // Fractional offsets, as drifting makes them, and every field its own.
        for (int k = 0; k < kLayerCount; ++k)
            for (int i = 0; i < 7 + 3 * k; ++i)
                driftWobbleField(&s.obj->wobbleFields[k]);
        std::vector<uint8_t> canvases[kLayerCount], carried[kLayerCount];
        for (int k = 0; k < kLayerCount; ++k) {
            canvases[k] = makeTestFrame(size[0], size[1], size[2], uint32_t(3 + k));
            carried[k] = referenceCarriedLayer(canvases[k], s.obj->wobbleFields[k].fCurrent, size[0], size[1], size[2]);
        }
        const std::vector<uint8_t> input = makeTestFrame(size[0], size[1], size[2], 9);
        const std::vector<uint8_t> expected = referenceSum(carried, input.data(), size[2]);
        for (const Tiling& tiling : tilings) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << "x" << size[2] << " in tiles of "
                                            << tiling.stripWidth << " x " << tiling.bandRows);
            std::vector<uint8_t> output(s.frameBytes(), 0x5A);
            std::fill(s.obj->fAccumulator, s.obj->fAccumulator + s.frameBytes(), 0x33);
            for (const Tile& t : shuffledTiles(size[0], size[1], tiling.stripWidth, tiling.bandRows, 7))
                warpWholeCanvases(s, canvases, input.data(), output.data(), t.y0, t.y1, t.x0, t.x1);
            EXPECT_TRUE(output == expected);
            EXPECT_TRUE(s.accumulator() == expected);
        }
    }
}

}  // namespace
