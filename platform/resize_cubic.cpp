#include "platform/resize_cubic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/memory.h"
#include "platform/parallel_loop.h"

// Weights are 14-bit fixed point and each set of four sums to exactly one,
// so flat areas stay flat and an unscaled axis copies its samples. Rows
// resized horizontally keep 6 fraction bits in int16: the cubic overshoots
// 8-bit data by at most an eighth of its range, so they stay within
// -2048..18400, and the vertical sums stay well within int32.
static constexpr int kWeightBits = 14;
static constexpr int kWeightOne = 1 << kWeightBits;
static constexpr int kRowFractionBits = 6;
static constexpr int kRowShift = kWeightBits - kRowFractionBits;
static constexpr int kOutputShift = kWeightBits + kRowFractionBits;

// The four source samples and weights for one destination column or row.
struct CubicTaps {
    int32_t index[4];
    int16_t weight[4];
};

static int64_t floorDivide(int64_t num, int64_t den) {
    int64_t q = num / den;
    return (num % den != 0 && num < 0) ? q - 1 : q;
}

static int clampIndex(int64_t i, int size) {
    return i < 0 ? 0 : (i >= size ? size - 1 : int(i));
}

// Destination sample d of dstSize maps to source (2d + 1) * srcSize / (2 dstSize) - 1/2;
// integer arithmetic keeps the whole-sample part exact.
static CubicTaps cubicTaps(int d, int srcSize, int dstSize) {
    const int64_t num = (2 * int64_t(d) + 1) * srcSize - dstSize;
    const int64_t den = 2 * int64_t(dstSize);
    const int64_t base = floorDivide(num, den);
    const double t = double(num - base * den) / double(den);
    const double t2 = t * t, t3 = t2 * t;
    const double exact[4] = {
        -0.5 * t3 + t2 - 0.5 * t,
        1.5 * t3 - 2.5 * t2 + 1.0,
        -1.5 * t3 + 2.0 * t2 + 0.5 * t,
        0.5 * t3 - 0.5 * t2,
    };
    CubicTaps taps;
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
        taps.weight[k] = int16_t(std::lround(exact[k] * kWeightOne));
        sum += taps.weight[k];
        taps.index[k] = clampIndex(base - 1 + k, srcSize);
    }
    // The rounding remainder goes to the nearer centre sample, the largest weight.
    taps.weight[t < 0.5 ? 1 : 2] += int16_t(kWeightOne - sum);
    return taps;
}

// On x86 the taps go pairwise through one multiply-add of 16-bit lanes,
// which the compiler does not find by itself. Elsewhere plain loops give the
// same bytes: every sum is exact in int32.
#ifdef __SSE2__
// One source pixel as the low bytes of a vector. A whole 4-byte word may be
// read from a 3-channel pixel that is not its row's last: the extra byte
// only feeds a lane that is dropped.
template <int Channels, bool WholeWord>
static inline __m128i loadPixel(const uint8_t* p) {
    uint32_t bits;
    if constexpr (Channels == 4 || WholeWord)
        std::memcpy(&bits, p, 4);
    else
        bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return _mm_cvtsi32_si128(int32_t(bits));
}

template <int Channels, bool WholeWord>
static inline void resizePixel(const uint8_t* src, const CubicTaps& t, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    // Weights as int32 lanes {w0 | w1 << 16, w2 | w3 << 16}, matching the
    // channel-wise interleave of pixel pairs (0, 1) and (2, 3).
    const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.weight));
    const __m128i p01 = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(loadPixel<Channels, WholeWord>(src + t.index[0] * Channels),
                          loadPixel<Channels, WholeWord>(src + t.index[1] * Channels)), zero);
    const __m128i p23 = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(loadPixel<Channels, WholeWord>(src + t.index[2] * Channels),
                          loadPixel<Channels, WholeWord>(src + t.index[3] * Channels)), zero);
    __m128i acc = _mm_add_epi32(_mm_madd_epi16(p01, _mm_shuffle_epi32(w, 0x00)),
                                _mm_madd_epi16(p23, _mm_shuffle_epi32(w, 0x55)));
    acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kRowShift - 1))), kRowShift);
    const __m128i v = _mm_packs_epi32(acc, acc);
    if constexpr (Channels == 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    } else {
        const int32_t first2 = _mm_cvtsi128_si32(v);
        std::memcpy(out, &first2, 4);
        out[2] = int16_t(_mm_extract_epi16(v, 2));
    }
}

template <int Channels>
static void resizeRowHorizontally(const uint8_t* src, int srcWidth, const CubicTaps* columns,
                                  int width, int16_t* __restrict out) {
    // Taps never decrease along the row: only the last columns reach the last pixel.
    int wholeWordEnd = width;
    while (wholeWordEnd > 0 && columns[wholeWordEnd - 1].index[3] == srcWidth - 1)
        --wholeWordEnd;
    int x = 0;
    for (; x < wholeWordEnd; ++x)
        resizePixel<Channels, true>(src, columns[x], out + x * Channels);
    for (; x < width; ++x)
        resizePixel<Channels, false>(src, columns[x], out + x * Channels);
}
#else
template <int Channels>
static void resizeRowHorizontally(const uint8_t* src, int, const CubicTaps* columns, int width,
                                  int16_t* __restrict out) {
    for (int x = 0; x < width; ++x) {
        const CubicTaps& t = columns[x];
        const uint8_t* p0 = src + t.index[0] * Channels;
        const uint8_t* p1 = src + t.index[1] * Channels;
        const uint8_t* p2 = src + t.index[2] * Channels;
        const uint8_t* p3 = src + t.index[3] * Channels;
        for (int c = 0; c < Channels; ++c) {
            const int32_t acc = p0[c] * t.weight[0] + p1[c] * t.weight[1] +
                                p2[c] * t.weight[2] + p3[c] * t.weight[3];
            out[x * Channels + c] = int16_t((acc + (1 << (kRowShift - 1))) >> kRowShift);
        }
    }
}
#endif

static void blendRows(const int16_t* r0, const int16_t* r1, const int16_t* r2, const int16_t* r3,
                      const int16_t weight[4], uint8_t* __restrict out, int count) {
    const int16_t w0 = weight[0], w1 = weight[1], w2 = weight[2], w3 = weight[3];
    int i = 0;
#ifdef __SSE2__
    const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weight));
    const __m128i w01 = _mm_shuffle_epi32(w, 0x00), w23 = _mm_shuffle_epi32(w, 0x55);
    const __m128i half = _mm_set1_epi32(1 << (kOutputShift - 1));
    auto blend8 = [&](int at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + at));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + at));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + at));
        __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w01),
                                   _mm_madd_epi16(_mm_unpacklo_epi16(c, d), w23));
        __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), w01),
                                   _mm_madd_epi16(_mm_unpackhi_epi16(c, d), w23));
        lo = _mm_srai_epi32(_mm_add_epi32(lo, half), kOutputShift);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, half), kOutputShift);
        return _mm_packs_epi32(lo, hi);
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_packus_epi16(blend8(i), blend8(i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
#endif
    for (; i < count; ++i) {
        const int32_t acc = r0[i] * w0 + r1[i] * w1 + r2[i] * w2 + r3[i] * w3;
        int32_t v = (acc + (1 << (kOutputShift - 1))) >> kOutputShift;
        v = v < 0 ? 0 : v;
        out[i] = uint8_t(v > 255 ? 255 : v);
    }
}

static bool badSizes(const ResizeSource& src, const ResizeTarget& dst) {
    return !src.pixels || !dst.pixels || src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1;
}

static bool badSteps(const ResizeSource& src, const ResizeTarget& dst, int channels) {
    return int64_t(src.step) < int64_t(src.width) * channels ||
           int64_t(dst.step) < int64_t(dst.width) * channels;
}

// Destination rows [rowBegin, rowEnd) with one ring of four horizontally
// resized source rows.
template <int Channels>
static void resizeBand(const ResizeSource& src, const ResizeTarget& dst, const CubicTaps* columns,
                       int16_t* ring, int rowBegin, int rowEnd) {
    // The four rows a destination row needs are consecutive source rows
    // (fewer at the edges), so slot `row % 4` never evicts one still needed.
    const size_t rowLength = size_t(dst.width) * Channels;
    int slotRow[4] = {-1, -1, -1, -1};
    const int16_t* rows[4];
    for (int y = rowBegin; y < rowEnd; ++y) {
        const CubicTaps taps = cubicTaps(y, src.height, dst.height);
        for (int k = 0; k < 4; ++k) {
            const int row = taps.index[k];
            const int slot = row & 3;
            int16_t* line = ring + slot * rowLength;
            if (slotRow[slot] != row) {
                resizeRowHorizontally<Channels>(src.pixels + ptrdiff_t(row) * src.step, src.width,
                                                columns, dst.width, line);
                slotRow[slot] = row;
            }
            rows[k] = line;
        }
        blendRows(rows[0], rows[1], rows[2], rows[3], taps.weight,
                  dst.pixels + ptrdiff_t(y) * dst.step, int(rowLength));
    }
}

// Destination rows go out in bands; each running thread works a band with a
// ring of its own, and every row is computed the same way whichever thread
// makes it. A band refills its ring, so bands are kept long enough that the
// few source rows read twice at band edges cost little.
template <int Channels>
static void resizeWithBuffers(const ResizeSource& src, const ResizeTarget& dst, CubicTaps* columns,
                              int16_t* rings, int ringCount) {
    for (int x = 0; x < dst.width; ++x)
        columns[x] = cubicTaps(x, src.width, dst.width);
    const size_t ringLength = size_t(dst.width) * Channels * 4;
    const int64_t bandRows = std::max<int64_t>(32, dst.height / (int64_t(ringCount) * 4));
    parallelForWithWorker(dst.height, bandRows, ringCount, [&](int64_t rowBegin, int64_t rowEnd, int worker) {
        resizeBand<Channels>(src, dst, columns, rings + size_t(worker) * ringLength, int(rowBegin), int(rowEnd));
    });
}

int resizeCubic(ResizeSource src, ResizeTarget dst, int channels) {
    if (badSizes(src, dst))
        return kResizeBadArgument;
    if (channels != 3 && channels != 4)
        return kResizeBadChannels;
    if (badSteps(src, dst, channels))
        return kResizeBadArgument;
    // The row step checks bound width * channels by INT_MAX; the rings of four
    // int16 rows may still overflow a 32-bit size_t.
    const int ringCount = std::max(1, std::min(parallelThreadCount(), dst.height));
    size_t ringBytes, allRings;
    if (!checkedSize(size_t(dst.width) * size_t(channels), 4, sizeof(int16_t), &ringBytes) ||
        !checkedSize(ringBytes, size_t(ringCount), &allRings))
        return kResizeBadArgument;

    auto* columns = static_cast<CubicTaps*>(alignedAllocArray(size_t(dst.width), sizeof(CubicTaps)));
    auto* rings = static_cast<int16_t*>(columns ? alignedAlloc(allRings) : nullptr);
    if (!columns || !rings) {
        alignedFree(columns);
        return kResizeNoMemory;
    }
    if (channels == 3)
        resizeWithBuffers<3>(src, dst, columns, rings, ringCount);
    else
        resizeWithBuffers<4>(src, dst, columns, rings, ringCount);
    alignedFree(rings);
    alignedFree(columns);
    return 0;
}
