// Circle stamping: the published figures, the threshold, the gain and the
// frame-size limits, and a rule-by-rule reference for every layer, pixel
// size and thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <vector>

#include "platform/parallel_loop.h"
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

// Stamps layer k of `input` into the instance's cleared canvas.
std::vector<uint8_t> stamp(SpheresInstance& s, const Picture& input, int layer, int threshold, int gain) {
    s.clearCanvas();
    stampCircleLayer(s.obj, layer, input.bpp, input.bytes.data(), threshold, gain);
    return s.canvas();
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
        const uint8_t* px = s.canvasPixel(p.x, p.y);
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

// The stamping as the rules tell it: every cell in order, every corner's
// whole block, later blocks over earlier ones.
void referenceStamp(Picture& canvas, Picture& input, int layer, int threshold, int gain) {
    const int n = circleGridOf(layer);
    const int32_t* table = circleStampOf(layer);
    const int rows = canvas.height / n - 1, columns = canvas.width / n - 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int cx[4] = {n * c, n * c + n, n * c + n, n * c}, cy[4] = {n * r, n * r, n * r + n, n * r + n};
            const int dirX[4] = {1, -1, -1, 1}, dirY[4] = {1, 1, -1, -1};
            const int hPartner[4] = {1, 0, 3, 2}, vPartner[4] = {3, 2, 1, 0};
            bool passes[4];
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p = input.at(cx[k], cy[k]);
                passes[k] = (p[0] + p[1] + p[2]) / 3 >= threshold;
            }
            for (int k = 0; k < 4; ++k) {
                if (!passes[k])
                    continue;
                const uint8_t* colour = input.at(cx[k], cy[k]);
                const int w = passes[hPartner[k]] ? n / 2 : n, h = passes[vPartner[k]] ? n / 2 : n;
                for (int i = 0; i < h; ++i)
                    for (int j = 0; j < w; ++j) {
                        const int v = std::min(255, (table[i * n + j] * gain) >> 8);
                        uint8_t* px = canvas.at(cx[k] + dirX[k] * j, cy[k] + dirY[k] * i);
                        for (int b = 0; b < 3; ++b)
                            px[b] = uint8_t((colour[b] * v) >> 8);
                    }
            }
        }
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

TEST(CircleStamp, MatchesTheRulesForAnyThreadCountAndOrder) {
    struct Case {
        int width, height, bpp, threshold, gain;
    };
    const Case cases[] = {{40, 40, 4, 102, 256}, {70, 53, 3, 60, 1024}, {700, 300, 4, 127, 700},
                          {701, 301, 3, 0, 1536}, {700, 300, 3, 200, 300}, {129, 257, 4, 255, 768}};
    const int savedThreads = omp_get_max_threads();
    for (const Case& c : cases) {
        SpheresInstance s(c.width, c.height, c.bpp);
        ASSERT_NE(s.obj, nullptr);
        Picture input = patchyPicture(c.width, c.height, c.bpp, uint32_t(c.threshold + 1));
        for (int layer = 1; layer <= 3; ++layer) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp << " layer " << layer
                                            << " threshold " << c.threshold);
            Picture expected(c.width, c.height, c.bpp);
            // The fourth byte is never written.
            for (size_t i = 3; c.bpp == 4 && i < expected.bytes.size(); i += 4)
                expected.bytes[i] = 0x5A;
            const std::vector<uint8_t> cleared = expected.bytes;
            referenceStamp(expected, input, layer, c.threshold, c.gain);
            for (const auto& [threads, scrambled] : {std::pair{1, false}, std::pair{8, false}, std::pair{8, true}}) {
                omp_set_num_threads(threads);
                setParallelScrambledOrderForTesting(scrambled);
                std::copy(cleared.begin(), cleared.end(), s.obj->fCanvas);
                stampCircleLayer(s.obj, layer, c.bpp, input.bytes.data(), c.threshold, c.gain);
                EXPECT_TRUE(s.canvas() == expected.bytes) << threads << " threads, scrambled " << scrambled;
            }
        }
    }
    setParallelScrambledOrderForTesting(false);
    omp_set_num_threads(savedThreads);
}

}  // namespace
