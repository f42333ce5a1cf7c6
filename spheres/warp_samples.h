// Where a warp sample lies in its canvas: the border clamp of a coordinate,
// and the pixel index of four or eight samples at once.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

// A sample coordinate clamped to [1, high], 0 when high is 0: the samples
// keep off the border pixels.
inline int64_t clampSample(int64_t s, int64_t high) {
    return std::min(std::max<int64_t>(s, 1), high);
}

// The pixel index (sy & rowMask) * stride + sx of samples at positions
// (qx, qy) in 16.16, from one multiply-add of 16-bit lanes: sx, sy and the
// stride must be under 32768. weights holds 1 | stride << 16 in each lane.
inline __m128i sampleIndex(__m128i qx, __m128i qy, __m128i mask, __m128i weights) {
    const __m128i sx = _mm_srai_epi32(qx, 16);
    const __m128i sy = _mm_and_si128(_mm_srai_epi32(qy, 16), mask);
    return _mm_madd_epi16(_mm_or_si128(sx, _mm_slli_epi32(sy, 16)), weights);
}

__attribute__((target("avx2"))) inline __m256i sampleIndex(__m256i qx, __m256i qy, __m256i mask, __m256i weights) {
    const __m256i sx = _mm256_srai_epi32(qx, 16);
    const __m256i sy = _mm256_and_si256(_mm256_srai_epi32(qy, 16), mask);
    return _mm256_madd_epi16(_mm256_or_si256(sx, _mm256_slli_epi32(sy, 16)), weights);
}
