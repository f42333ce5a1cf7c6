// The cubic resize against a slow double-precision Catmull-Rom reference,
// plus the properties callers rely on: exact copies at the same size, flat
// areas kept flat, no byte written outside the destination, and clean
// failures.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/resize_cubic.h"
#include "tests/support/plugin_host.h"

namespace {

// Source and destination dimensions of one resize.
struct Sizes {
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

// Small analogues of the real enlargements (1024 x 540 -> 4097 x 2160 and the
// like), reductions, one axis unchanged, and one-pixel sides.
const Sizes kSizePairs[] = {
    {5, 3, 21, 13}, {7, 1, 29, 4}, {1, 1, 4, 4},  {16, 9, 64, 36}, {13, 11, 5, 4},
    {9, 7, 9, 3},   {3, 5, 8, 2},  {4, 6, 1, 1},  {2, 2, 3, 17},   {31, 2, 7, 9},
};

double catmullRom(double x) {
    x = std::fabs(x);
    if (x < 1.0)
        return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0)
        return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

// Repeats the edge pixel for taps outside the image.
int clampTo(int i, int size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

// Tightly packed result of the plain textbook formula, for tight source rows.
std::vector<uint8_t> referenceResize(const std::vector<uint8_t>& src, Sizes s, int channels) {
    std::vector<uint8_t> out(size_t(s.dstWidth) * s.dstHeight * channels);
    for (int dy = 0; dy < s.dstHeight; ++dy) {
        const double sy = (dy + 0.5) * s.srcHeight / s.dstHeight - 0.5;
        const int y0 = int(std::floor(sy));
        for (int dx = 0; dx < s.dstWidth; ++dx) {
            const double sx = (dx + 0.5) * s.srcWidth / s.dstWidth - 0.5;
            const int x0 = int(std::floor(sx));
            for (int c = 0; c < channels; ++c) {
                double sum = 0.0;
                for (int j = y0 - 1; j <= y0 + 2; ++j)
                    for (int i = x0 - 1; i <= x0 + 2; ++i) {
                        const int sample = src[(size_t(clampTo(j, s.srcHeight)) * s.srcWidth +
                                                clampTo(i, s.srcWidth)) * channels + c];
                        sum += catmullRom(sy - j) * catmullRom(sx - i) * sample;
                    }
                // Rounds half up and clamps to 0..255, since negative lobes can overshoot either
                // end.
                const double v = std::floor(sum + 0.5);
                out[(size_t(dy) * s.dstWidth + dx) * channels + c] =
                    uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return out;
}

// Resizes a tightly packed source into a tightly packed destination.
int resizeTight(const std::vector<uint8_t>& src, Sizes s, int channels, std::vector<uint8_t>* dst) {
    dst->assign(size_t(s.dstWidth) * s.dstHeight * channels, 0);
    return resizeCubic({src.data(), s.srcWidth, s.srcHeight, s.srcWidth * channels},
                       {dst->data(), s.dstWidth, s.dstHeight, s.dstWidth * channels}, channels);
}

// Runs every test with 3 and with 4 channels. TearDown disarms failure injection, in case an
// assertion ended a test while it was armed.
class ResizeCubicTest : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { setAllocationFailureAfter(-1); }
    int channels() const { return GetParam(); }
};

TEST_P(ResizeCubicTest, SameSizeCopiesTheSource) {
    // At equal sizes the destination must equal the source byte for byte.
    for (Sizes s : {Sizes{1, 1, 1, 1}, Sizes{7, 5, 7, 5}, Sizes{64, 3, 64, 3}}) {
        const std::vector<uint8_t> src = makeTestFrame(s.srcWidth, s.srcHeight, channels());
        std::vector<uint8_t> dst;
        ASSERT_EQ(resizeTight(src, s, channels(), &dst), 0);
        EXPECT_EQ(dst, src) << s.srcWidth << "x" << s.srcHeight;
    }
}

TEST_P(ResizeCubicTest, FlatImageStaysFlatAtAnySize) {
    // The channel values include 0 and 255. Weights that sum to exactly one keep a flat area flat,
    // so any other byte means the fixed-point weights drift.
    const uint8_t pixel[4] = {0, 255, 128, 37};
    for (Sizes s : kSizePairs) {
        std::vector<uint8_t> src(size_t(s.srcWidth) * s.srcHeight * channels());
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = pixel[i % channels()];
        std::vector<uint8_t> dst;
        ASSERT_EQ(resizeTight(src, s, channels(), &dst), 0);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], pixel[i % channels()])
                << s.srcWidth << "x" << s.srcHeight << " -> " << s.dstWidth << "x" << s.dstHeight
                << " byte " << i;
    }
}

// A 0..255 ramp enlarged four times rises steadily, reaches both ends (the
// edge pixels are repeated outward) and leaves the other axis flat.
TEST_P(ResizeCubicTest, EnlargedRampIsMonotoneAndKeepsItsEnds) {
    // Along the ramp axis, source pixel x holds x * 255 / 7 in integer arithmetic: 0, 36, 72, ...,
    // 255.
    const int n = 8, across = 3;
    for (bool alongX : {true, false}) {
        const Sizes s = alongX ? Sizes{n, across, 4 * n, 4 * across} : Sizes{across, n, 4 * across, 4 * n};
        std::vector<uint8_t> src(size_t(n) * across * channels());
        for (int y = 0; y < s.srcHeight; ++y)
            for (int x = 0; x < s.srcWidth; ++x)
                for (int c = 0; c < channels(); ++c)
                    src[(size_t(y) * s.srcWidth + x) * channels() + c] = uint8_t((alongX ? x : y) * 255 / (n - 1));
        std::vector<uint8_t> dst;
        ASSERT_EQ(resizeTight(src, s, channels(), &dst), 0);
        auto at = [&](int along, int other, int c) {
            const int x = alongX ? along : other, y = alongX ? other : along;
            return int(dst[(size_t(y) * s.dstWidth + x) * channels() + c]);
        };
        for (int other = 0; other < 4 * across; ++other)
            for (int c = 0; c < channels(); ++c) {
                // At both ends the taps fall on repeated edge pixels, and clamping removes any
                // overshoot.
                EXPECT_EQ(at(0, other, c), 0);
                EXPECT_EQ(at(4 * n - 1, other, c), 255);
                for (int i = 1; i < 4 * n; ++i) {
                    EXPECT_GE(at(i, other, c), at(i - 1, other, c)) << "along " << alongX << " at " << i;
                    // Every byte must equal channel 0 of the first row at the same position along
                    // the ramp, so the other axis and all channels stay flat.
                    EXPECT_EQ(at(i, other, c), at(i, 0, 0));
                }
            }
    }
}

// Fixed-point weights may move a value that lies close to a rounding
// boundary by one step; anything more, or more than a few such values, is a fault.
TEST_P(ResizeCubicTest, MatchesDoublePrecisionReferenceWithinOneStep) {
    // Counts the bytes that differ from the reference across all size pairs, for the rate check at
    // the end.
    size_t offByOne = 0, total = 0;
    for (Sizes s : kSizePairs) {
        const std::vector<uint8_t> src = makeTestFrame(s.srcWidth, s.srcHeight, channels(), 7);
        std::vector<uint8_t> dst;
        ASSERT_EQ(resizeTight(src, s, channels(), &dst), 0);
        const std::vector<uint8_t> expected = referenceResize(src, s, channels());
        int worst = 0;
        for (size_t i = 0; i < dst.size(); ++i) {
            const int diff = std::abs(int(dst[i]) - int(expected[i]));
            worst = std::max(worst, diff);
            offByOne += diff != 0;
        }
        total += dst.size();
        EXPECT_LE(worst, 1) << s.srcWidth << "x" << s.srcHeight << " -> " << s.dstWidth << "x"
                            << s.dstHeight;
    }
    // Fewer than one byte in 50 may be off by one.
    EXPECT_LT(offByOne * 50, total) << offByOne << " of " << total << " bytes differ";
}

// Padded rows on both sides: the source padding is never read (the source
// ends with its last pixel, so a read beyond it is an overflow), and only the
// destination's pixels are written.
TEST_P(ResizeCubicTest, TouchesOnlyTheImagesWithinPaddedRows) {
    // Guard bytes lie before and after the destination, and each row of both images gets 5 spare
    // bytes.
    const int guard = 64, pad = 5;
    const uint8_t fill = 0xA5;
    for (Sizes s : kSizePairs) {
        const int ch = channels();
        const std::vector<uint8_t> tight = makeTestFrame(s.srcWidth, s.srcHeight, ch, 3);
        const int srcStep = s.srcWidth * ch + pad;
        // The source buffer ends right after the last pixel of its last row, and its row padding
        // holds 0xEE.
        std::vector<uint8_t> src(size_t(srcStep) * (s.srcHeight - 1) + size_t(s.srcWidth) * ch, 0xEE);
        for (int y = 0; y < s.srcHeight; ++y)
            std::memcpy(&src[size_t(y) * srcStep], &tight[size_t(y) * s.srcWidth * ch], size_t(s.srcWidth) * ch);

        const int dstRow = s.dstWidth * ch, dstStep = dstRow + pad;
        std::vector<uint8_t> dst(guard + size_t(dstStep) * s.dstHeight + guard, fill);
        ASSERT_EQ(resizeCubic({src.data(), s.srcWidth, s.srcHeight, srcStep},
                              {dst.data() + guard, s.dstWidth, s.dstHeight, dstStep}, ch),
                  0);

        std::vector<uint8_t> expected;
        // The padded result is compared with the tight result, so only the steps differ between
        // the two calls.
        ASSERT_EQ(resizeTight(tight, s, ch, &expected), 0);
        for (size_t i = 0; i < dst.size(); ++i) {
            // A byte is inside when it lies past the front guard, within the rows, and in the
            // pixel part of its row.
            const bool inside = i >= size_t(guard) && i < guard + size_t(dstStep) * s.dstHeight &&
                                (i - guard) % dstStep < size_t(dstRow);
            if (inside) {
                const size_t y = (i - guard) / dstStep, x = (i - guard) % dstStep;
                ASSERT_EQ(dst[i], expected[y * dstRow + x]) << "pixel byte " << i;
            } else {
                ASSERT_EQ(dst[i], fill) << "written outside the destination at " << i;
            }
        }
    }
}

TEST_P(ResizeCubicTest, RejectsUnusableArgumentsWithoutWriting) {
    const int ch = channels();
    // Both buffers are large enough for every case. The destination is all 1 so that any write
    // shows.
    std::vector<uint8_t> src(64 * 64 * 4, 9), dst(64 * 64 * 4, 1);
    const ResizeSource goodSrc{src.data(), 4, 3, 4 * ch};
    const ResizeTarget goodDst{dst.data(), 8, 6, 8 * ch};
    struct Case {
        const char* what;
        ResizeSource s;
        ResizeTarget d;
        int channels;
        int status;
    };
    // Each helper copies the good image and applies one change.
    auto withSrc = [&](auto change) { ResizeSource s = goodSrc; change(s); return s; };
    auto withDst = [&](auto change) { ResizeTarget d = goodDst; change(d); return d; };
    // The last case has both a bad width and a bad channel count and expects kResizeBadArgument,
    // so the argument checks win over the channel check.
    const Case cases[] = {
        {"null source", withSrc([](ResizeSource& s) { s.pixels = nullptr; }), goodDst, ch, kResizeBadArgument},
        {"null destination", goodSrc, withDst([](ResizeTarget& d) { d.pixels = nullptr; }), ch, kResizeBadArgument},
        {"source width 0", withSrc([](ResizeSource& s) { s.width = 0; }), goodDst, ch, kResizeBadArgument},
        {"source height -1", withSrc([](ResizeSource& s) { s.height = -1; }), goodDst, ch, kResizeBadArgument},
        {"destination width -3", goodSrc, withDst([](ResizeTarget& d) { d.width = -3; }), ch, kResizeBadArgument},
        {"destination height 0", goodSrc, withDst([](ResizeTarget& d) { d.height = 0; }), ch, kResizeBadArgument},
        {"source step short", withSrc([&](ResizeSource& s) { s.step = 4 * ch - 1; }), goodDst, ch, kResizeBadArgument},
        {"destination step short", goodSrc, withDst([&](ResizeTarget& d) { d.step = 8 * ch - 1; }), ch, kResizeBadArgument},
        {"negative step", withSrc([](ResizeSource& s) { s.step = -64; }), goodDst, ch, kResizeBadArgument},
        {"2 channels", goodSrc, goodDst, 2, kResizeBadChannels},
        {"5 channels", goodSrc, goodDst, 5, kResizeBadChannels},
        {"0 channels", goodSrc, goodDst, 0, kResizeBadChannels},
        {"2 channels, source width 0", withSrc([](ResizeSource& s) { s.width = 0; }), goodDst, 2, kResizeBadArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resizeCubic(c.s, c.d, c.channels), c.status) << c.what;
        // A refused call leaves every destination byte at 1.
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 1), long(dst.size())) << c.what;
    }
}

// Each work buffer in turn fails to allocate: the call fails with the memory
// status, keeps nothing allocated and leaves the destination alone. The
// number of allocations does not grow with the image (no per-row buffers).
TEST_P(ResizeCubicTest, AllocationFailureAtEachBufferReleasesEverything) {
    const Sizes s{6, 40, 23, 160};
    const std::vector<uint8_t> src = makeTestFrame(s.srcWidth, s.srcHeight, channels());
    const long liveBefore = liveAllocationCount();
    long failAfter = 0;
    // failAfter = 0 fails the first allocation, 1 the second, and so on. The first count that
    // succeeds equals the number of allocations the call makes, which must stay below 8.
    for (;; ++failAfter) {
        ASSERT_LT(failAfter, 8) << "allocates more than a few work buffers";
        std::vector<uint8_t> dst(size_t(s.dstWidth) * s.dstHeight * channels(), 1);
        setAllocationFailureAfter(failAfter);
        const int status = resizeCubic({src.data(), s.srcWidth, s.srcHeight, s.srcWidth * channels()},
                                       {dst.data(), s.dstWidth, s.dstHeight, s.dstWidth * channels()},
                                       channels());
        // Disarmed right after the call, before any check allocates.
        setAllocationFailureAfter(-1);
        EXPECT_EQ(liveAllocationCount(), liveBefore) << "failing allocation " << failAfter;
        if (status == 0)
            break;
        EXPECT_EQ(status, kResizeNoMemory) << "failing allocation " << failAfter;
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 1), long(dst.size()));
    }
    // A first-try success would mean the call allocates nothing, which this test counts as a
    // fault.
    EXPECT_GT(failAfter, 0) << "no work buffer was allocated";
}

// Row bands go to the OpenMP threads; the bytes must not depend on how many.
TEST_P(ResizeCubicTest, SameBytesWithOneThreadAndWithMany) {
    // Sizes that share no factor, so row bands end unevenly.
    const Sizes s{37, 23, 151, 97};
    const std::vector<uint8_t> src = makeTestFrame(s.srcWidth, s.srcHeight, channels(), 7);
    std::vector<uint8_t> single, many;
    // The previous thread count is saved and restored so later tests run as before.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    ASSERT_EQ(resizeTight(src, s, channels(), &single), 0);
    omp_set_num_threads(8);
    ASSERT_EQ(resizeTight(src, s, channels(), &many), 0);
    omp_set_num_threads(threads);
    EXPECT_EQ(single, many);
}

// Names the instances "3Channels" and "4Channels".
INSTANTIATE_TEST_SUITE_P(Channels, ResizeCubicTest, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Channels";
                         });

}  // namespace
