// Circle stamping into the rings of rows the frame's tiles make: the
// published figures, the threshold, the gain and the frame-size limits, and
// a rule-by-rule reference for every layer and pixel size from any first row
// and strip of columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "spheres/spheres_bands.h"
#include "tests/spheres/spheres_reference.h"
#include "tests/spheres/spheres_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

struct Picture {
    int width, height, bpp;
    std::vector<uint8_t> bytes;
    Picture(int w, int h, int b) : width(w), height(h), bpp(b), bytes(size_t(w) * h * b) {}
    uint8_t* at(int x, int y) { return bytes.data() + (size_t(y) * width + x) * bpp; }
    void set(int x, int y, uint8_t c0, uint8_t c1, uint8_t c2) {
        at(x, y)[0] = c0;
        at(x, y)[1] = c1;
        at(x, y)[2] = c2;
    }
};

// Layer k's canvas as the rings make it: for each strip of `stripWidth`
// columns a ring started at `firstRow`, whose rows are copied out as they
// are made; rows above firstRow stay 0. The ring starts out marked, so that
// a byte it holds but never writes shows.
std::vector<uint8_t> ringCanvas(SpheresInstance& s, const Picture& input, int layer, int threshold, int gain,
                                int firstRow = 0, int stripWidth = 512) {
    const int w = input.width, h = input.height, bpp = input.bpp;
    std::vector<uint8_t> canvas(size_t(w) * h * bpp);
    const StampJob job = makeStampJob(s.obj, layer, input.bytes.data(), threshold, gain);
    std::vector<uint8_t> ringRows(canvasRingBytes(w, bpp), 0xA5);
    for (int x0 = 0; x0 < w; x0 += stripWidth) {
        const int x1 = std::min(w, x0 + stripWidth);
        CanvasRing ring;
        ring.rows = ringRows.data();
        ring.stride = canvasRingStride(w);
        startCanvasRing(job, &ring, firstRow, x0, x1 - 1);
        EXPECT_LE(ring.firstColumn, x0);
        EXPECT_GE(ring.endColumn, x1);
        EXPECT_LE(ring.endColumn - ring.firstColumn, ring.stride);
        for (int y = firstRow; y < h; ++y) {
            makeCanvasRows(job, bpp, &ring, y);
            const uint8_t* from = ring.rows + ((y % kRingRows) * ring.stride + x0 - ring.firstColumn) * bpp;
            std::copy(from, from + (x1 - x0) * bpp, canvas.data() + (size_t(y) * w + x0) * bpp);
        }
    }
    return canvas;
}

std::vector<uint8_t> stamp(SpheresInstance& s, const Picture& input, int layer, int threshold, int gain) {
    return ringCanvas(s, input, layer, threshold, gain);
}

const uint8_t* pixelOf(const std::vector<uint8_t>& canvas, int width, int bpp, int x, int y) {
    return canvas.data() + (size_t(y) * width + x) * bpp;
}

int channel0(const std::vector<uint8_t>& canvas, int width, int bpp, int x, int y) {
    return canvas[(size_t(y) * width + x) * bpp];
}

TEST(CircleStamp, LoneWhiteNodeDrawsItsWholeRing) {
    SpheresInstance s(40, 40);
    ASSERT_NE(s.obj, nullptr);
    Picture input(40, 40, 4);
    input.set(16, 16, 255, 255, 255);
    const std::vector<uint8_t> canvas = stamp(s, input, 2, 102, 256);
    struct Pixel {
        int x, y, value;
    };
    const Pixel pixels[] = {{20, 16, 104}, {12, 16, 104}, {16, 20, 104}, {16, 12, 104},
                            {19, 16, 20},  {13, 16, 20},  {16, 16, 0}};
    for (const Pixel& p : pixels) {
        const uint8_t* px = pixelOf(canvas, 40, 4, p.x, p.y);
        EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>(3, p.value))) << p.x << "," << p.y;
    }
    // The ring covers the 15 x 15 pixels around the node and nothing else.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (std::max(std::abs(x - 16), std::abs(y - 16)) > 7) {
                ASSERT_EQ(channel0(canvas, 40, 4, x, y), 0) << x << "," << y;
            }
        }
    }
}

TEST(CircleStamp, LaterDiagonalCornerOverwritesTheEarlierOne) {
    SpheresInstance s(40, 40);
    ASSERT_NE(s.obj, nullptr);
    Picture alone(40, 40, 4);
    alone.set(8, 8, 255, 255, 255);
    EXPECT_EQ(channel0(stamp(s, alone, 2, 102, 256), 40, 4, 11, 11), 98);

    Picture both = alone;
    both.set(16, 16, 255, 255, 255);
    const std::vector<uint8_t> canvas = stamp(s, both, 2, 102, 256);
    struct Pixel {
        int x, y, value;
    };
    const Pixel pixels[] = {{11, 8, 20}, {12, 8, 104}, {8, 11, 19}, {8, 12, 104}, {11, 11, 0},
                            {12, 16, 104}, {16, 12, 104}, {13, 16, 20}};
    for (const Pixel& p : pixels)
        EXPECT_EQ(channel0(canvas, 40, 4, p.x, p.y), p.value) << p.x << "," << p.y;
}

// A node passes when the third of its channel sum reaches the threshold.
TEST(CircleStamp, ThresholdIsInclusiveOnTheRoundedDownThird) {
    struct Case {
        int c0, c1, c2, threshold;
        bool passes;
    };
    const Case cases[] = {
        {100, 100, 100, 100, true}, {101, 101, 100, 100, true}, {99, 100, 100, 100, false},
        {0, 0, 0, 0, true},         {255, 255, 255, 255, true}, {255, 255, 254, 255, false},
    };
    SpheresInstance s(40, 40, 3);
    ASSERT_NE(s.obj, nullptr);
    for (const Case& c : cases) {
        Picture input(40, 40, 3);
        input.set(16, 16, uint8_t(c.c0), uint8_t(c.c1), uint8_t(c.c2));
        // Gain 256 gives (c x s) >> 8 with s = 105 four pixels right of the node.
        const std::vector<uint8_t> canvas = stamp(s, input, 2, c.threshold, 256);
        EXPECT_EQ(channel0(canvas, 40, 3, 20, 16), c.passes ? (c.c0 * 105) >> 8 : 0)
            << c.c0 << "," << c.c1 << "," << c.c2 << " at " << c.threshold;
    }
}

TEST(CircleStamp, GainScalesAndSaturates) {
    struct Case {
        int layer, gain, largestByte;
    };
    // Largest entries 85, 120, 165; (255 x v) >> 8 with v = min(255, (s x gain) >> 8).
    const Case cases[] = {{1, 1536, 254}, {2, 1024, 254}, {3, 768, 254}, {1, 256, 84},
                          {3, 256, 164},  {2, 0, 0},      {3, 400, 254}};
    SpheresInstance s(64, 64);
    ASSERT_NE(s.obj, nullptr);
    Picture input(64, 64, 4);
    input.set(32, 32, 255, 255, 255);
    for (const Case& c : cases) {
        const std::vector<uint8_t> canvas = stamp(s, input, c.layer, 255, c.gain);
        EXPECT_EQ(*std::max_element(canvas.begin(), canvas.end()), c.largestByte)
            << "layer " << c.layer << " gain " << c.gain;
    }
}

// A layer needs two grid steps in both directions for a cell.
TEST(CircleStamp, FramesUnderTwoGridStepsStampNothing) {
    struct Case {
        int width, height, layer;
        bool stamps;
    };
    const Case cases[] = {{7, 64, 1, false},  {8, 64, 1, true},  {64, 7, 1, false}, {15, 64, 2, false},
                          {16, 64, 2, true},  {64, 15, 2, false}, {31, 64, 3, false}, {32, 32, 3, true},
                          {64, 31, 3, false}};
    for (const Case& c : cases) {
        SpheresInstance s(c.width, c.height);
        ASSERT_NE(s.obj, nullptr);
        Picture input(c.width, c.height, 4);
        std::fill(input.bytes.begin(), input.bytes.end(), 255);
        const std::vector<uint8_t> canvas = stamp(s, input, c.layer, 0, 768);
        const bool stamped = std::any_of(canvas.begin(), canvas.end(), [](uint8_t b) { return b != 0; });
        EXPECT_EQ(stamped, c.stamps) << c.width << "x" << c.height << " layer " << c.layer;
    }
}

// Blocky brightness, so that partners pass and fail in every combination.
Picture patchyPicture(int width, int height, int bpp, uint32_t seed) {
    Picture p(width, height, bpp);
    p.bytes = makeTestFrame(width, height, bpp, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (((x / 24) + (y / 40)) % 3 == 0)
                p.set(x, y, 250, 240, 255);
    return p;
}

// The band pass starts a tile's rings some rows above its band and some
// columns left of its strip, anywhere in a cell.
TEST(CircleStamp, RingsMatchTheRulesFromAnyFirstRowAndStrip) {
    struct Case {
        int width, height, bpp, threshold, gain;
    };
    const Case cases[] = {{40, 40, 4, 102, 256}, {70, 53, 3, 60, 1024}, {700, 300, 4, 127, 700},
                          {701, 301, 3, 0, 1536}, {700, 300, 3, 200, 300}, {129, 257, 4, 255, 768}};
    struct Window {
        int firstRow, stripWidth;
    };
    const Window windows[] = {{0, 512}, {37, 64}, {5, 33}, {150, 200}};
    for (const Case& c : cases) {
        SpheresInstance s(c.width, c.height, c.bpp);
        ASSERT_NE(s.obj, nullptr);
        Picture input = patchyPicture(c.width, c.height, c.bpp, uint32_t(c.threshold + 1));
        for (int layer = 1; layer <= 3; ++layer) {
            const std::vector<uint8_t> expected =
                referenceCircles(input.bytes.data(), c.width, c.height, c.bpp, layer, c.threshold, c.gain);
            for (const Window& window : windows) {
                SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp << " layer " << layer
                                                << " threshold " << c.threshold << " from row " << window.firstRow
                                                << " in strips of " << window.stripWidth);
                const int firstRow = std::min(window.firstRow, c.height - 1);
                const std::vector<uint8_t> got =
                    ringCanvas(s, input, layer, c.threshold, c.gain, firstRow, window.stripWidth);
                const size_t from = size_t(firstRow) * c.width * c.bpp;
                EXPECT_TRUE(std::equal(got.begin() + std::ptrdiff_t(from), got.end(),
                                       expected.begin() + std::ptrdiff_t(from), expected.end()));
            }
        }
    }
}

}  // namespace
