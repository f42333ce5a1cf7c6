// Resampling: no interpolation and no wrap-around; positions outside the
// frame take the nearest edge column or row, and positions beyond 32 bits
// (converted to INT32_MIN) the first.
#include "warp/lens/lens_resample.h"

#include <cmath>
#include <cstring>

void resetSampleSpan(SamplePoint* mapRow, int64_t y, int64_t x0, int64_t x1) {
    const float row = float(y);
    for (int32_t x = int32_t(x0); x < int32_t(x1); ++x)  // columns fit 32 bits
        mapRow[x] = SamplePoint{float(x), row};
}

static int64_t clampTo(int32_t v, int32_t last) {
    return v < 0 ? 0 : v > last ? last : v;
}

template <int P, bool AlphaRule>
static void resampleSpanOf(uint8_t* outRow, const uint8_t* source, const SamplePoint* mapRow, int64_t y, int64_t x0,
                           int64_t x1, int32_t width, int32_t height) {
    const uint8_t* ownRow = source + y * width * P;
    const float row = float(y);
    for (int64_t x = x0; x < x1; ++x) {
        const SamplePoint m = mapRow[x];
        const int64_t sx = clampTo(truncToInt32(m.x), width - 1);
        const int64_t sy = clampTo(truncToInt32(m.y), height - 1);
        const uint8_t* from = source + (sy * width + sx) * P;
        uint8_t* to = outRow + x * P;
        if constexpr (P == 3) {
            std::memcpy(to, from, 3);
        } else {
            std::memcpy(to, from, 4);
            if (AlphaRule && !(std::fabs(m.y - row) >= 1.0f && sx != x))
                to[3] = ownRow[x * P + 3];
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
