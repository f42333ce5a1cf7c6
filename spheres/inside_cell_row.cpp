// The warp's commonest case, one cell row of 4-byte pixels whose samples all
// lie inside the frame, gathered and summed without a buffer between: four
// pixels at a time on the x86-64 baseline, eight with AVX2 gathers where the
// CPU has them. Both take the same bytes and sum them the same way.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/wide_vectors.h"
#include "spheres/spheres_bands.h"
#include "spheres/warp_samples.h"

namespace {

// memcpy reads the four bytes at any alignment without breaking aliasing rules.
inline uint32_t loadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Pixels from `from` on, one at a time.
void insideCellRowTail(const InsideCellRow& row, uint8_t* dst, uint8_t* out, const uint8_t* in, int from,
                       int count) {
    // Each position is rebuilt from the row start as x + u * step. That is the same value the
    // vector loops reach by adding 4 or 8 steps per pass, so the tail samples the same pixels they
    // would.
    for (int u = from; u < count; ++u) {
        uint8_t sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < kLayerCount; ++k) {
            const int32_t sx = (row.x[k] + u * row.stepX[k]) >> 16;
            // Only the row is masked, so it wraps within the ring. The column is used as it
            // stands, because the first-column offset was already taken out of row.x.
            const int32_t sy = ((row.y[k] + u * row.stepY[k]) >> 16) & row.rowMask[k];
            const uint8_t* p = row.canvas[k] + (int64_t(sy) * row.stride[k] + sx) * 4;
            // Byte-wise sums saturate at 255, as _mm_adds_epu8 does, so tail pixels and vector
            // pixels agree.
            for (int b = 0; b < 3; ++b)
                sum[b] = uint8_t(std::min(255, sum[b] + p[b]));
        }
        // The fourth byte comes from the input pixel, as in the vector blend.
        sum[3] = in[u * 4 + 3];
        std::memcpy(dst + u * 4, sum, 4);
        if (out)
            std::memcpy(out + u * 4, sum, 4);
    }
}

}  // namespace

void insideCellRowBaseline(const InsideCellRow& row, uint8_t* dst, uint8_t* out, const uint8_t* in, int count) {
    const __m128i fourth = _mm_set1_epi32(int32_t(0xFF000000u));
    __m128i qx[kLayerCount], qy[kLayerCount], stepX[kLayerCount], stepY[kLayerCount], mask[kLayerCount],
        weights[kLayerCount];
    for (int k = 0; k < kLayerCount; ++k) {
        const int32_t x = row.x[k], y = row.y[k], sx = row.stepX[k], sy = row.stepY[k];
        qx[k] = _mm_setr_epi32(x, x + sx, x + 2 * sx, x + 3 * sx);
        qy[k] = _mm_setr_epi32(y, y + sy, y + 2 * sy, y + 3 * sy);
        stepX[k] = _mm_set1_epi32(4 * sx);
        stepY[k] = _mm_set1_epi32(4 * sy);
        mask[k] = _mm_set1_epi32(row.rowMask[k]);
        // Paired with sampleIndex, whose index is sx x 1 + sy x stride from 16-bit lanes, so the
        // stride sits in each lane's high half.
        weights[k] = _mm_set1_epi32(1 | row.stride[k] << 16);
    }
    int u = 0;
    // Whole groups of four pixels; positions advance four steps per pass.
    for (; u + 4 <= count; u += 4) {
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < kLayerCount; ++k) {
            alignas(16) int32_t index[4];
            // SSE has no gather, so the four indexes go through memory and each pixel is loaded on
            // its own.
            _mm_store_si128(reinterpret_cast<__m128i*>(index), sampleIndex(qx[k], qy[k], mask[k], weights[k]));
            const uint8_t* canvas = row.canvas[k];
            const __m128i samples =
                _mm_setr_epi32(int32_t(loadPixel(canvas + int64_t(index[0]) * 4)),
                               int32_t(loadPixel(canvas + int64_t(index[1]) * 4)),
                               int32_t(loadPixel(canvas + int64_t(index[2]) * 4)),
                               int32_t(loadPixel(canvas + int64_t(index[3]) * 4)));
            // The fourth byte saturates too, but the blend below discards it.
            sum = _mm_adds_epu8(sum, samples);
            qx[k] = _mm_add_epi32(qx[k], stepX[k]);
            qy[k] = _mm_add_epi32(qy[k], stepY[k]);
        }
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + u * 4));
        // andnot keeps bytes 0 to 2 of the sum, and and keeps byte 3 of the input.
        const __m128i pixels = _mm_or_si128(_mm_andnot_si128(fourth, sum), _mm_and_si128(fourth, input));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + u * 4), pixels);
        if (out)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + u * 4), pixels);
    }
    // The last count % 4 pixels, starting where the loop stopped.
    insideCellRowTail(row, dst, out, in, u, count);
}

__attribute__((target("avx2"))) void insideCellRowWide(const InsideCellRow& row, uint8_t* dst, uint8_t* out,
                                                       const uint8_t* in, int count) {
    const __m256i fourth = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i qx[kLayerCount], qy[kLayerCount], stepX[kLayerCount], stepY[kLayerCount], mask[kLayerCount],
        weights[kLayerCount];
    for (int k = 0; k < kLayerCount; ++k) {
        // Lane j starts j steps along: for example, x = 0x10000 and step 0x8000 give 1.0, 1.5, 2.0
        // up to 4.5 in 16.16.
        qx[k] = _mm256_add_epi32(_mm256_set1_epi32(row.x[k]), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(row.stepX[k])));
        qy[k] = _mm256_add_epi32(_mm256_set1_epi32(row.y[k]), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(row.stepY[k])));
        stepX[k] = _mm256_set1_epi32(8 * row.stepX[k]);
        stepY[k] = _mm256_set1_epi32(8 * row.stepY[k]);
        mask[k] = _mm256_set1_epi32(row.rowMask[k]);
        weights[k] = _mm256_set1_epi32(1 | row.stride[k] << 16);
    }
    int u = 0;
    for (; u + 8 <= count; u += 8) {
        __m256i sum = _mm256_setzero_si256();
        for (int k = 0; k < kLayerCount; ++k) {
            const __m256i index = sampleIndex(qx[k], qy[k], mask[k], weights[k]);
            const __m256i samples =
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(row.canvas[k]), index, 4);
            sum = _mm256_adds_epu8(sum, samples);
            qx[k] = _mm256_add_epi32(qx[k], stepX[k]);
            qy[k] = _mm256_add_epi32(qy[k], stepY[k]);
        }
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + u * 4));
        const __m256i pixels = _mm256_or_si256(_mm256_andnot_si256(fourth, sum), _mm256_and_si256(fourth, input));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + u * 4), pixels);
        if (out)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + u * 4), pixels);
    }
    // Clears the upper register halves before the scalar tail and the return to code built without
    // AVX.
    _mm256_zeroupper();
    insideCellRowTail(row, dst, out, in, u, count);
}

// Chosen at run time, so the AVX2 code is reached only when wideVectorsChosen reports it.
InsideCellRowFn insideCellRowFn() {
    return wideVectorsChosen() ? insideCellRowWide : insideCellRowBaseline;
}
