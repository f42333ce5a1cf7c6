// The colour conversions of the YUV4MPEG2 paths against BT.601 studio range
// computed in double precision, at odd sizes, and the same bytes for any
// thread count and block order.
#include <omp.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/parallel_loop.h"
#include "tests/support/plugin_host.h"
#include "tools/xolfx/yuv.h"

namespace {

// Reference result for one pixel, kept in double precision so the only rounding in each comparison
// comes from the code under test.
struct Ycc {
    double y, cb, cr;
};

// Maps 0..255 RGB to BT.601 studio range. For example, black gives (16, 128, 128). White gives
// luma 16 + (65.481 + 128.553 + 24.966) = 16 + 219 = 235, and its chroma weights sum to 0, so both
// chroma values stay at 128.
Ycc idealYcc(double r, double g, double b) {
    return {16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0,
            128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0,
            128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0};
}

// Inverse of idealYcc for one output channel: 0 is red, 1 is green, 2 is blue. The result is
// clamped to [0, 255]. For example, y 235 with both chroma 128 gives 1.164383 * 219, about 255,
// for every channel.
double idealChannel(int channel, int y, int cb, int cr) {
    const double l = 1.164383 * (y - 16), d = cb - 128.0, e = cr - 128.0;
    const double values[3] = {l + 1.596027 * e, l - 0.391762 * d - 0.812968 * e, l + 2.017232 * d};
    return std::fmin(255.0, std::fmax(0.0, values[channel]));
}

// Luma holds one byte per pixel. Cb and cr each hold one byte per chroma sample, chromaSide(width)
// by chromaSide(height).
struct Planes {
    std::vector<uint8_t> luma, cb, cr;
};

Planes toYuv420(const std::vector<uint8_t>& frame, int bpp, int width, int height) {
    Planes p{std::vector<uint8_t>(size_t(width) * height),
             std::vector<uint8_t>(size_t(chromaSide(width)) * chromaSide(height)), {}};
    // Cr takes a copy of the already sized cb buffer, so both chroma planes have the same length
    // before the conversion writes into them.
    p.cr = p.cb;
    frameToYuv420(frame.data(), bpp, width, height, p.luma.data(), p.cb.data(), p.cr.data());
    return p;
}

// Luma is checked pixel by pixel and chroma block by block, each within one level of the
// double-precision reference. Both 3- and 4-byte pixels are covered.
TEST(Yuv, FramesBecomeBt601PlanesWithChromaFromEachBlocksAverage) {
    const int width = 9, height = 7;  // odd: the last blocks are 1 or 2 pixels wide or tall
    for (int bpp : {3, 4}) {
        SCOPED_TRACE(bpp);
        const std::vector<uint8_t> frame = makeTestFrame(width, height, bpp, 7);
        const Planes p = toYuv420(frame, bpp, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* px = &frame[(size_t(y) * width + x) * bpp];
                EXPECT_NEAR(p.luma[size_t(y) * width + x], idealYcc(px[0], px[1], px[2]).y, 1.0) << x << "," << y;
            }
        }
        for (int cy = 0; cy < chromaSide(height); ++cy) {
            for (int cx = 0; cx < chromaSide(width); ++cx) {
                double sum[3] = {0, 0, 0};
                int n = 0;
                // The loops stop at the frame edge, so n is 4 inside, 2 along an odd edge and 1 at
                // the odd corner. For example, block cx = 4 at width 9 covers only x = 8.
                for (int y = 2 * cy; y < std::min(height, 2 * cy + 2); ++y)
                    for (int x = 2 * cx; x < std::min(width, 2 * cx + 2); ++x, ++n)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += frame[(size_t(y) * width + x) * bpp + c];
                // The block's average colour, rounded to whole levels.
                const Ycc ideal = idealYcc(std::floor(sum[0] / n + 0.5), std::floor(sum[1] / n + 0.5),
                                           std::floor(sum[2] / n + 0.5));
                const size_t i = size_t(cy) * chromaSide(width) + cx;
                EXPECT_NEAR(p.cb[i], ideal.cb, 1.0) << cx << "," << cy;
                EXPECT_NEAR(p.cr[i], ideal.cr, 1.0) << cx << "," << cy;
            }
        }
    }
    // The ends of the range exactly.
    const std::vector<uint8_t> blackWhite = {0, 0, 0, 255, 255, 255};
    // A 2x1 frame has one chroma block whose average is a grey, and any grey has chroma exactly
    // 128. Luma must hit the range ends 16 and 235 exactly.
    const Planes p = toYuv420(blackWhite, 3, 2, 1);
    EXPECT_EQ(p.luma, (std::vector<uint8_t>{16, 235}));
    EXPECT_EQ(p.cb[0], 128);
    EXPECT_EQ(p.cr[0], 128);
}

// Each layout has its own chroma plane size. Every output channel is compared with the inverse
// reference fed the chroma sample that pixel should use; Mono uses the neutral value 128.
TEST(Yuv, PlanesBecomeFramesWithEachPixelsChromaSample) {
    const int width = 7, height = 5;
    struct Case {
        ChromaLayout chroma;
        int shift;  // chroma sample of pixel (x, y): (x >> shift, y >> shift); -1: none
    };
    for (const Case c : {Case{ChromaLayout::C420, 1}, Case{ChromaLayout::C444, 0}, Case{ChromaLayout::Mono, -1}}) {
        for (int bpp : {3, 4}) {
            SCOPED_TRACE(testing::Message() << int(c.chroma) << " " << bpp);
            // The chroma row width halves only for C420. C444 keeps the full width.
            const int cw = c.shift == 1 ? chromaSide(width) : width;
            // Mono needs no chroma bytes, so cb and cr both point just past the luma plane and are
            // never read.
            const size_t chromaSize = c.shift < 0 ? 0 : size_t(cw) * (c.shift == 1 ? chromaSide(height) : height);
            // One row of test bytes holds luma, then cb, then cr, with no gaps.
            const std::vector<uint8_t> bytes = makeTestFrame(int(size_t(width) * height + 2 * chromaSize), 1, 1, 11);
            const uint8_t* cb = bytes.data() + size_t(width) * height;
            const uint8_t* cr = cb + chromaSize;
            std::vector<uint8_t> frame(size_t(width) * height * bpp);
            yuvToFrame(YuvPlanes{bytes.data(), cb, cr, width, height, c.chroma}, frame.data(), bpp);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const size_t i = size_t(y) * width + x;
                    // For example, under C420 pixel (5, 3) reads chroma sample (2, 1), index 1 *
                    // cw + 2. Under C444 the index equals the pixel's own index.
                    const size_t ci = c.shift < 0 ? 0 : size_t(y >> c.shift) * cw + (x >> c.shift);
                    const int u = c.shift < 0 ? 128 : cb[ci], v = c.shift < 0 ? 128 : cr[ci];
                    for (int channel = 0; channel < 3; ++channel)
                        EXPECT_NEAR(frame[i * bpp + channel], idealChannel(channel, bytes[i], u, v), 1.0)
                            << x << "," << y << " channel " << channel;
                    if (bpp == 4) {
                        // The 4th byte is always written as fully opaque, whatever the planes
                        // hold.
                        EXPECT_EQ(frame[i * 4 + 3], 255);
                    }
                }
            }
        }
    }
}

// A 301x203 frame, odd in both sides, is converted three ways: at the default thread count, on one
// thread, and on at least four threads with blocks handed out in a scrambled order. All three must
// match byte for byte.
TEST(Yuv, TheBytesDoNotDependOnThreadsOrBlockOrder) {
    const int width = 301, height = 203;
    const std::vector<uint8_t> frame = makeTestFrame(width, height, 4, 3);
    const Planes many = toYuv420(frame, 4, width, height);
    std::vector<uint8_t> back(frame.size()), backOne(frame.size()), backScrambled(frame.size());
    // The same planes feed all three reverse conversions, so only the thread settings differ
    // between them.
    const YuvPlanes yuv{many.luma.data(), many.cb.data(), many.cr.data(), width, height, ChromaLayout::C420};
    yuvToFrame(yuv, back.data(), 4);

    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const Planes one = toYuv420(frame, 4, width, height);
    yuvToFrame(yuv, backOne.data(), 4);
    // At least four threads, so the scrambled run has several workers even where the machine
    // reports fewer.
    omp_set_num_threads(std::max(threads, 4));
    setParallelScrambledOrderForTesting(true);
    const Planes scrambled = toYuv420(frame, 4, width, height);
    yuvToFrame(yuv, backScrambled.data(), 4);
    // Both global settings go back to their earlier values so later tests see the usual order and
    // thread count.
    setParallelScrambledOrderForTesting(false);
    omp_set_num_threads(threads);

    for (const Planes* p : {&one, &scrambled}) {
        EXPECT_EQ(p->luma, many.luma);
        EXPECT_EQ(p->cb, many.cb);
        EXPECT_EQ(p->cr, many.cr);
    }
    EXPECT_EQ(backOne, back);
    EXPECT_EQ(backScrambled, back);
}

}  // namespace
