// Building and applying XolLumaPush1's map, a band of rows at a time, or
// both at once a run at a time.
#include "warp/lumapush_map.h"

#include <emmintrin.h>

#include <cstring>

#include "warp/warp_common.h"

int32_t pushFactorFor(const ParamSlot* p) {
    const int32_t coarse = int32_t((p[kStrength].value - 0.5f) * 16000.0f);
    const int32_t fine = int32_t((p[kFineTune].value - 0.5f) * 384.0f);
    const int32_t push = coarse + fine;
    // Negating every brightness difference is negating the push.
    return p[kInvert].value > 0.5f ? push : -push;
}

namespace {

// A row is built in runs of this many pixels, each step a loop over small
// arrays in vector code.
constexpr int kBuildRun = 256;

template <int P>
inline void brightnessRun(int16_t* out, const uint8_t* pixels, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = int16_t(pixels[i * P] + pixels[i * P + 1] + pixels[i * P + 2]);
}

// One wrap of 16-bit coordinates into [0, side), as wrapOnceIntoSide does;
// values more than one side out stay out of range (side at most 32767).
inline __m128i wrapOnceIntoSide16(__m128i v, __m128i side) {
    v = _mm_add_epi16(v, _mm_and_si128(side, _mm_srai_epi16(v, 15)));
    return _mm_sub_epi16(v, _mm_andnot_si128(_mm_cmpgt_epi16(side, v), side));
}

// All ones in the lanes outside [0, side).
inline __m128i outOfSide16(__m128i v, __m128i side) {
    const __m128i below = _mm_cmplt_epi16(v, _mm_setzero_si128());
    return _mm_or_si128(below, _mm_andnot_si128(_mm_cmpgt_epi16(side, v), _mm_set1_epi16(-1)));
}

// The low 16 bits of (push * d) >> 8, all that the 16-bit coordinates keep.
inline __m128i pushOffset16(__m128i push, __m128i d) {
    return _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(push, d), 8), _mm_slli_epi16(_mm_mulhi_epi16(push, d), 8));
}

// Source coordinates, each within its side, of the `count` pixels of row y
// from column x0 on; `row` is the row, `next` the row below it.
template <int P>
void sourcesOfRun(const uint8_t* row, const uint8_t* next, int width, int height, int x0, int count, int y,
                  int32_t pushFactor, int16_t* srcX, int16_t* srcY) {
    int16_t here[kBuildRun + 1], below[kBuildRun];
    const int16_t push = int16_t(pushFactor);  // -8192..8192
    brightnessRun<P>(here, row + size_t(x0) * P, count);
    // The last pixel's right neighbour is the row's first.
    brightnessRun<P>(here + count, row + size_t(x0 + count == width ? 0 : x0 + count) * P, 1);
    brightnessRun<P>(below, next + size_t(x0) * P, count);
    // Eight pixels at a time in 16-bit lanes: the coordinates wrap as 16-bit
    // values anyway, and both sides fit 15 bits.
    const __m128i pushes = _mm_set1_epi16(push), widths = _mm_set1_epi16(int16_t(width));
    const __m128i heights = _mm_set1_epi16(int16_t(height)), ys = _mm_set1_epi16(int16_t(y));
    __m128i xs = _mm_add_epi16(_mm_set1_epi16(int16_t(x0)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    __m128i outside = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + i));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + i + 1));
        const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
        const __m128i sx = wrapOnceIntoSide16(_mm_add_epi16(xs, pushOffset16(pushes, _mm_sub_epi16(right, h))), widths);
        const __m128i sy = wrapOnceIntoSide16(_mm_add_epi16(ys, pushOffset16(pushes, _mm_sub_epi16(down, h))), heights);
        outside = _mm_or_si128(outside, _mm_or_si128(outOfSide16(sx, widths), outOfSide16(sy, heights)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(srcX + i), sx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(srcY + i), sy);
        xs = _mm_add_epi16(xs, _mm_set1_epi16(8));
    }
    uint32_t outOfRange = _mm_movemask_epi8(outside);
    for (; i < count; ++i) {
        // Arithmetic shifts: the push rounds toward minus infinity.
        const int32_t offX = (int32_t(push) * int16_t(here[i + 1] - here[i])) >> 8;
        const int32_t offY = (int32_t(push) * int16_t(below[i] - here[i])) >> 8;
        // Coordinates wrap as signed 16-bit values first, as the map stores them.
        const int32_t sx = wrapOnceIntoSide(int16_t(uint16_t(x0 + i + offX)), width);
        const int32_t sy = wrapOnceIntoSide(int16_t(uint16_t(y + offY)), height);
        outOfRange |= uint32_t(sx) >= uint32_t(width) || uint32_t(sy) >= uint32_t(height);
        srcX[i] = int16_t(sx);
        srcY[i] = int16_t(sy);
    }
    if (outOfRange) {
        for (i = 0; i < count; ++i) {
            srcX[i] = int16_t(wrapIntoSide(srcX[i], width));
            srcY[i] = int16_t(wrapIntoSide(srcY[i], height));
        }
    }
}

// The row below row y; the last row's is row 0.
template <int P>
const uint8_t* rowBelow(const uint8_t* input, int width, int height, int y) {
    return input + size_t(y + 1 == height ? 0 : y + 1) * width * P;
}

template <int P>
void buildRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int32_t pushFactor, int rowBegin,
               int rowEnd) {
    int16_t srcX[kBuildRun], srcY[kBuildRun];
    for (int y = rowBegin; y < rowEnd; ++y) {
        LumaMapEntry* out = map + size_t(y - rowBegin) * width;
        for (int x0 = 0; x0 < width; x0 += kBuildRun) {
            const int count = width - x0 < kBuildRun ? width - x0 : kBuildRun;
            sourcesOfRun<P>(input + size_t(y) * width * P, rowBelow<P>(input, width, height, y), width, height, x0,
                            count, y, pushFactor, srcX, srcY);
            // Both coordinates in one store: the six-byte entries defeat vector stores.
            for (int i = 0; i < count; ++i) {
                const uint32_t coordinates = uint32_t(uint16_t(srcX[i])) | uint32_t(uint16_t(srcY[i])) << 16;
                std::memcpy(&out[x0 + i], &coordinates, sizeof coordinates);
                out[x0 + i].weight = 255;
            }
        }
    }
}

// Sources lie up to hundreds of rows away where the brightness changes
// sharply, so each is requested this many pixels ahead of its use.
constexpr int kPrefetchDistance = 24;

using Finish = FadeFinish;

// The weight is always 255, and (v * 255) >> 8 is v - 1 for every v above
// 0: the three low bytes of a pixel are scaled at once, the fourth kept.
inline uint32_t scaledColours(uint32_t pixel) {
    const uint32_t nonZero = ((((pixel & 0x7F7F7Fu) + 0x7F7F7Fu) | pixel) >> 7) & 0x010101u;
    return pixel - nonZero;
}

// A three-byte pixel is put together in registers: copied into a zeroed
// word in memory, it would wait for its parts' stores on every load.
template <int P>
inline uint32_t loadPixel(const uint8_t* p) {
    if constexpr (P == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        uint16_t low;
        std::memcpy(&low, p, 2);
        return uint32_t(low) | uint32_t(p[2]) << 16;
    }
}

// Pixels [begin, begin + count) of the frame from the input pixels that
// sourceOf(j) names for pixel begin + j.
template <int P, Finish F, typename Sources>
void applyPixels(const LumaPushTarget& target, const uint8_t* input, int64_t begin, int64_t count,
                 const Sources& sourceOf) {
    const BlendWeights w = target.weights;
    auto source = [&](int64_t j) { return input + sourceOf(j) * P; };
    uint8_t* const picture = (F == Finish::Picture ? target.picture : target.output) + size_t(begin) * P;
    const uint8_t* const ownPixels = input + size_t(begin) * P;
    for (int64_t j = 0; j < count && j < kPrefetchDistance; ++j)
        __builtin_prefetch(source(j));
    for (int64_t j = 0; j < count; ++j) {
        if (j + kPrefetchDistance < count)
            __builtin_prefetch(source(j + kPrefetchDistance));
        uint32_t pixel = scaledColours(loadPixel<P>(source(j)));
        uint8_t* d = picture + size_t(j) * P;
        const uint8_t* own = ownPixels + size_t(j) * P;
        if constexpr (F == Finish::Blend) {
            for (int c = 0; c < P; ++c)
                d[c] = blendChannel(own[c], w.a[c], uint8_t(pixel >> (8 * c)), w.b[c]);
        } else {
            if constexpr (F == Finish::FullFade && P == 4)
                pixel = (pixel & 0x00FFFFFFu) | (uint32_t(own[3]) << 24);
            std::memcpy(d, &pixel, P);
        }
    }
}

template <int P, typename Sources>
void applyRun(const LumaPushTarget& target, const uint8_t* input, int64_t begin, int64_t count,
              const Sources& sourceOf) {
    if (!target.output)
        applyPixels<P, Finish::Picture>(target, input, begin, count, sourceOf);
    else if (target.fullFade)
        applyPixels<P, Finish::FullFade>(target, input, begin, count, sourceOf);
    else
        applyPixels<P, Finish::Blend>(target, input, begin, count, sourceOf);
}

template <int P>
void applyRows(const LumaPushTarget& target, const LumaMapEntry* map, const uint8_t* input, int width,
               int rowBegin, int rowEnd) {
    const int64_t begin = int64_t(rowBegin) * width;
    applyRun<P>(target, input, begin, int64_t(rowEnd) * width - begin,
                [&](int64_t j) { return size_t(map[j].srcY) * width + size_t(map[j].srcX); });
}

// Map and picture together, a run at a time: the run's sources stay in
// registers and cache instead of going through map entries.
template <int P>
void pushRows(const LumaPushTarget& target, const uint8_t* input, int width, int height, int32_t pushFactor,
              int rowBegin, int rowEnd) {
    int16_t srcX[kBuildRun], srcY[kBuildRun];
    for (int y = rowBegin; y < rowEnd; ++y) {
        for (int x0 = 0; x0 < width; x0 += kBuildRun) {
            const int count = width - x0 < kBuildRun ? width - x0 : kBuildRun;
            sourcesOfRun<P>(input + size_t(y) * width * P, rowBelow<P>(input, width, height, y), width, height, x0,
                            count, y, pushFactor, srcX, srcY);
            applyRun<P>(target, input, int64_t(y) * width + x0, count,
                        [&](int64_t j) { return size_t(srcY[j]) * width + size_t(srcX[j]); });
        }
    }
}

}  // namespace

void buildLumaMapRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int bytesPerPixel,
                      int32_t pushFactor, int rowBegin, int rowEnd) {
    if (bytesPerPixel == 4)
        buildRows<4>(map, input, width, height, pushFactor, rowBegin, rowEnd);
    else if (bytesPerPixel == 3)
        buildRows<3>(map, input, width, height, pushFactor, rowBegin, rowEnd);
}

void applyLumaMapRows(const LumaPushTarget& target, const LumaMapEntry* map, const uint8_t* input, int width,
                      int bytesPerPixel, int rowBegin, int rowEnd) {
    if (bytesPerPixel == 4)
        applyRows<4>(target, map, input, width, rowBegin, rowEnd);
    else if (bytesPerPixel == 3)
        applyRows<3>(target, map, input, width, rowBegin, rowEnd);
}

void pushLumaRows(const LumaPushTarget& target, const uint8_t* input, int width, int height, int bytesPerPixel,
                  int32_t pushFactor, int rowBegin, int rowEnd) {
    if (bytesPerPixel == 4)
        pushRows<4>(target, input, width, height, pushFactor, rowBegin, rowEnd);
    else if (bytesPerPixel == 3)
        pushRows<3>(target, input, width, height, pushFactor, rowBegin, rowEnd);
}
