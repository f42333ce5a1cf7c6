// Lens placement and drawing. The cloud is shifted, turned about x, y and
// z, and projected without perspective; the depth only sizes the lens.
#include "warp/lens/lens_drawing.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

struct Rotation {
    float sX, cX, sY, cY, sZ, cZ;
};

// Centre and side of one lens; false when the lens is not drawn.
bool projectLens(const Vec4f& p, const LensFrameValues& v, const Rotation& r, int32_t halfW, int32_t halfH,
                 int64_t* cx, int64_t* cy, int32_t* lensSide) {
    const float x = p.x + v.cloudShiftX, y = p.y + v.cloudShiftY, z = p.z + v.cloudShiftZ;
    const float y1 = r.cX * y - r.sX * z;
    const float z1 = r.sX * y + r.cX * z;
    const float x2 = r.cY * x + r.sY * z1;
    const float z2 = r.cY * z1 - r.sY * x;
    const float e = (z2 + 0.5f * v.cloudSpan) / v.cloudSpan;
    const float x3 = r.cZ * x2 - r.sZ * y1;
    const float y3 = r.sZ * x2 + r.cZ * y1;
    // The projection factor is the depth sum over itself: 1, or not a
    // number when the sum is 0 (or not finite), and such a lens is skipped.
    const float depth = z2 + v.depthOffset;
    const float g = depth / depth;
    const float sx = x3 * g, sy = y3 * g;
    // Skipped too: positions beyond 32 bits, which would wrap in the sums below.
    if (!fitsInt32(sx) || !fitsInt32(sy))
        return false;
    const int32_t px = int32_t(sx), py = int32_t(sy);
    *cx = truncToInt32(float(int64_t(px) + halfW) + v.screenOffsetX);
    *cy = truncToInt32(float(int64_t(py) + halfH) + v.screenOffsetY);
    int32_t side = truncToInt32(v.baseLensSize + v.baseLensSize * std::min(1.0f, std::max(0.01f, e)));
    *lensSide = side < 10 ? 10 : side;
    return true;
}

}  // namespace

int placeLensSquares(const GlassOrbsObj* obj, const LensFrameValues& v, LensSquare* squares) {
    const int64_t width = int32_t(obj->head.videoInfo.frameWidth), height = int32_t(obj->head.videoInfo.frameHeight);
    const Rotation r{std::sin(obj->rotationX), std::cos(obj->rotationX), std::sin(obj->rotationY),
                     std::cos(obj->rotationY), std::sin(obj->rotationZ), std::cos(obj->rotationZ)};
    const int32_t halfW = int32_t(width) >> 1, halfH = int32_t(height) >> 1;
    int count = 0;
    for (int i = 0; i < obj->activeLensCount; ++i) {
        int64_t cx, cy;
        int32_t lensSide;
        if (!projectLens(obj->fLensPositions[i], v, r, halfW, halfH, &cx, &cy, &lensSide))
            continue;
        LensSquare s;
        s.half = lensSide / 2;
        s.profileStep = 8388608 / lensSide;
        s.left = cx - s.half;
        s.top = cy - s.half;
        // Clipped in 64 bits: a centre near the int32 limits cannot wrap.
        s.x0 = std::max<int64_t>(s.left, 0);
        s.x1 = std::min<int64_t>(s.left + 2 * int64_t(s.half), width);
        s.y0 = std::max<int64_t>(s.top, 0);
        s.y1 = std::min<int64_t>(s.top + 2 * int64_t(s.half), height);
        if (s.x0 < s.x1 && s.y0 < s.y1)
            squares[count++] = s;
    }
    return count;
}

// Distance from the centre column, in profile columns, at which profile row
// dy leaves the circle: the smallest dx with dx^2 + dy^2 >= R^2. Entries
// from there on are 0 and push nothing.
static int64_t circleReach(int64_t radius, int64_t dy) {
    const int64_t r2 = radius * radius - dy * dy;
    if (r2 <= 0)
        return 0;
    int64_t reach = int64_t(std::sqrt(double(r2)));
    while (reach * reach < r2)
        ++reach;
    while (reach > 0 && (reach - 1) * (reach - 1) >= r2)
        --reach;
    return reach;
}

static int64_t ceilDiv(int64_t n, int64_t d) {
    return (n + d - 1) / d;
}

void drawLensRow(SamplePoint* mapRow, int64_t y, const LensSquare* squares, int count, const int16_t* profile,
                 const LensProfileShape& shape, float pushGain) {
    const float toWeight = 1.0f / shape.divisor;  // a power of two: the same as dividing
    const int64_t radius = shape.side / 2;
    for (int i = 0; i < count; ++i) {
        const LensSquare& s = squares[i];
        if (y < s.y0 || y >= s.y1 || s.profileStep == 0)
            continue;
        // Offsets within the square stay below its side, so the index
        // products stay below 2^23.
        const int32_t b = int32_t(y - s.top);
        const int32_t profileY = (s.profileStep * b) >> shape.shift;
        // Only the offsets whose profile column lies inside the circle:
        // profile column (step * a) >> shift grows with a.
        const int64_t reach = circleReach(radius, std::abs(profileY - radius));
        if (reach == 0)
            continue;
        const int64_t aBegin = std::max(s.x0 - s.left, ceilDiv((radius - reach + 1) << shape.shift, s.profileStep));
        const int64_t aEnd = std::min(s.x1 - s.left, ceilDiv((radius + reach) << shape.shift, s.profileStep));
        const int16_t* profileRow = lensProfileRow(profile, shape, profileY);
        auto weightAt = [&](int32_t a) { return int32_t(profileRow[(s.profileStep * a) >> shape.shift]); };
        const float rowGain = float(-(b - s.half)) * pushGain;
        SamplePoint* entry = mapRow + s.left + aBegin;
        int32_t a = int32_t(aBegin);
#ifdef __SSE2__
        // Four entries at a time, with the same single-precision operations
        // in the same order as the loop below.
        const __m128 gain = _mm_set1_ps(pushGain), scale = _mm_set1_ps(toWeight), rowGains = _mm_set1_ps(rowGain);
        __m128i offsets = _mm_setr_epi32(s.half - a, s.half - a - 1, s.half - a - 2, s.half - a - 3);
        for (; a + 4 <= int32_t(aEnd); a += 4, entry += 4) {
            const __m128i t = _mm_setr_epi32(weightAt(a), weightAt(a + 1), weightAt(a + 2), weightAt(a + 3));
            const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(t), scale);
            const __m128 pushX = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(offsets), gain), w);
            const __m128 pushY = _mm_mul_ps(rowGains, w);
            offsets = _mm_sub_epi32(offsets, _mm_set1_epi32(4));
            _mm_storeu_ps(&entry[0].x, _mm_add_ps(_mm_loadu_ps(&entry[0].x), _mm_unpacklo_ps(pushX, pushY)));
            _mm_storeu_ps(&entry[2].x, _mm_add_ps(_mm_loadu_ps(&entry[2].x), _mm_unpackhi_ps(pushX, pushY)));
        }
#endif
        for (; a < int32_t(aEnd); ++a, ++entry) {
            const float w = float(weightAt(a)) * toWeight;
            entry->x += float(-(a - s.half)) * pushGain * w;
            entry->y += rowGain * w;
        }
    }
}
