// Lens scatter and motion. Positions are pixels relative to the centre of
// the box; all arithmetic is single precision.
#include "warp/lens/lens_motion.h"

#include <algorithm>
#include <cmath>

#include "platform/random15.h"

// A draw reduced into the box: 0 .. spanInt - 1.
static int32_t drawInBox(int32_t spanInt) {
    const int32_t r = random15();
    return spanInt != 0 ? r % spanInt : 0;
}

void scatterLenses(GlassOrbsObj* obj, float cloudSpan) {
    obj->fLensesReady = 1;
    const int32_t spanInt = truncToInt32(cloudSpan);
    const int32_t halfSpanInt = truncToInt32(0.5f * cloudSpan);
    for (int i = 0; i < kLensCount; ++i) {
        Vec4f& p = obj->fLensPositions[i];
        p.x = float(drawInBox(spanInt)) - float(halfSpanInt);
        p.y = float(drawInBox(spanInt)) - float(halfSpanInt);
        p.z = float(drawInBox(spanInt)) - float(halfSpanInt);
        p.w = 1.0f;
        // The velocity takes the difference in integers, then divides by the span.
        Vec3f& v = obj->fLensVelocities[i];
        v.x = float(int64_t(drawInBox(spanInt)) - halfSpanInt) / cloudSpan;
        v.y = float(int64_t(drawInBox(spanInt)) - halfSpanInt) / cloudSpan;
        v.z = float(int64_t(drawInBox(spanInt)) - halfSpanInt) / cloudSpan;
    }
    // The attractors subtract the untruncated half span.
    for (int j = 0; j < kAttractorCount; ++j) {
        Vec3f& a = obj->fAttractors[j];
        a.x = float(drawInBox(spanInt)) - 0.5f * cloudSpan;
        a.y = float(drawInBox(spanInt)) - 0.5f * cloudSpan;
        a.z = float(drawInBox(spanInt)) - 0.5f * cloudSpan;
    }
}

// Halves a velocity component beyond the limit, once per step.
static float limitSpeed(float c, float speedLimit) {
    return (c > speedLimit || c < -speedLimit) ? 0.5f * c : c;
}

// Reverses a velocity component whose position is beyond the wall; the
// position itself stays where it is.
static float bounce(float position, float c, float wallBound) {
    return (position < -wallBound || position > wallBound) ? -c : c;
}

void moveLenses(GlassOrbsObj* obj, float cloudSpan, float stepScale) {
    const float pullScale = float(int32_t(obj->head.videoInfo.frameWidth)) / 384.0f;
    const float pullStrength = (-150.0f * pullScale) * (0.1f * pullScale);  // negative: a pull
    const float speedLimit = 4.0f * pullScale;
    const float wallBound = 32.0f + 0.5f * cloudSpan;
    const Vec3f* attractors = obj->fAttractors;
    for (int i = 0; i < obj->activeLensCount; ++i) {
        Vec4f& p = obj->fLensPositions[i];
        Vec3f& v = obj->fLensVelocities[i];
        float fx = 0.0f, fy = 0.0f, fz = 0.0f;
        for (int j = 0; j < kAttractorCount; ++j) {
            const float dx = attractors[j].x - p.x, dy = attractors[j].y - p.y, dz = attractors[j].z - p.z;
            // Inverse square from distance 1 on; closer, the divisor stays 1.
            const float q = std::max(1.0f, std::sqrt(dx * dx + dy * dy + dz * dz));
            const float q3 = q * q * q;
            fx += dx * pullStrength / q3;
            fy += dy * pullStrength / q3;
            fz += dz * pullStrength / q3;
        }
        v.x = limitSpeed(v.x - fx, speedLimit);
        v.y = limitSpeed(v.y - fy, speedLimit);
        v.z = limitSpeed(v.z - fz, speedLimit);
        p.x = p.x + stepScale * v.x;
        p.y = p.y + stepScale * v.y;
        p.z = p.z + stepScale * v.z;
        v.x = bounce(p.x, v.x, wallBound);
        v.y = bounce(p.y, v.y, wallBound);
        v.z = bounce(p.z, v.z, wallBound);
    }
}
