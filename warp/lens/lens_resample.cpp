// Resampling: no interpolation and no wrap-around; positions outside the
// frame take the nearest edge column or row, and positions beyond 32 bits
// (converted to INT32_MIN) the first.
#include "warp/lens/lens_resample.h"

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void resetSampleSpan(SamplePoint* mapRow, int64_t y, int64_t x0, int64_t x1) {
    const float row = float(y);
    for (int32_t x = int32_t(x0); x < int32_t(x1); ++x)  // columns fit 32 bits
        mapRow[x] = SamplePoint{float(x), row};
}

static int32_t clampTo(int32_t v, int32_t last) {
    return v < 0 ? 0 : v > last ? last : v;
}

#ifdef __SSE2__
// Lanes below 0 become 0, lanes above last become last.
static __m128i clampLanes(__m128i v, __m128i last) {
    v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
    const __m128i over = _mm_cmpgt_epi32(v, last);
    return _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, last));
}
#endif

// Source columns and rows of map entries [x, end), a batch of up to four;
// answers how many. The vector conversion gives INT32_MIN for a value that
// is not a number or does not fit, as truncToInt32 does.
static int sourceBatch(const SamplePoint* mapRow, int64_t x, int64_t end, int32_t width, int32_t height,
                       int32_t* sx, int32_t* sy) {
#ifdef __SSE2__
    if (end - x >= 4) {
        const __m128 a = _mm_loadu_ps(&mapRow[x].x), b = _mm_loadu_ps(&mapRow[x + 2].x);
        const __m128 xs = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ys = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sx), clampLanes(_mm_cvttps_epi32(xs), _mm_set1_epi32(width - 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sy), clampLanes(_mm_cvttps_epi32(ys), _mm_set1_epi32(height - 1)));
        return 4;
    }
#endif
    sx[0] = clampTo(truncToInt32(mapRow[x].x), width - 1);
    sy[0] = clampTo(truncToInt32(mapRow[x].y), height - 1);
    return 1;
}

template <int P, bool AlphaRule>
static void resampleSpanOf(uint8_t* outRow, const uint8_t* source, const SamplePoint* mapRow, int64_t y, int64_t x0,
                           int64_t x1, int32_t width, int32_t height) {
    const uint8_t* ownRow = source + y * width * P;
    const float row = float(y);
    for (int64_t x = x0; x < x1;) {
        int32_t sx[4], sy[4];
        const int n = sourceBatch(mapRow, x, x1, width, height, sx, sy);
        for (int k = 0; k < n; ++k, ++x) {
            const uint8_t* from = source + (int64_t(sy[k]) * width + sx[k]) * P;
            uint8_t* to = outRow + x * P;
            if constexpr (P == 3) {
                std::memcpy(to, from, 3);
            } else {
                std::memcpy(to, from, 4);
                // The fourth byte moves only with a move of at least a row and a change of column.
                if (AlphaRule && !(std::fabs(mapRow[x].y - row) >= 1.0f && sx[k] != x))
                    to[3] = ownRow[x * P + 3];
            }
        }
    }
}

void resampleSpan(uint8_t* outRow, const uint8_t* source, const SamplePoint* mapRow, int64_t y, int64_t x0,
                  int64_t x1, int32_t width, int32_t height, int p, bool alphaRule) {
    if (p == 3)
        resampleSpanOf<3, false>(outRow, source, mapRow, y, x0, x1, width, height);
    else if (alphaRule)
        resampleSpanOf<4, true>(outRow, source, mapRow, y, x0, x1, width, height);
    else
        resampleSpanOf<4, false>(outRow, source, mapRow, y, x0, x1, width, height);
}
