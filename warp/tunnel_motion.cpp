// The per-frame motion of the tunnel: the texture scale, the phases of the
// sway and the travel and turn of the texture.
#include <cmath>

#include "warp/tunnel_effect.h"

uint32_t lowBits32(double value) {
    constexpr double kTwoTo32 = 4294967296.0;
    // The remainder is exact in floating point, also beyond the 64-bit range.
    double low = std::fmod(std::trunc(value), kTwoTo32);
    if (low < 0.0)
        low += kTwoTo32;
    return low >= 0.0 && low < kTwoTo32 ? uint32_t(low) : 0u;
}

int32_t scaleStepFor(float scale) {
    const double s = scale == 0.0f ? 0.001 : double(scale);
    return int32_t(lowBits32(65536.0 / s));
}

// One step of a scroll position, wrapped once into [0, size].
static double scrolled(double scroll, float translate, double size) {
    const double s = scroll + (0.5 - double(translate)) * 4.0;
    if (s > size)
        return s - size;
    if (s < 0.0)
        return s + size;
    return s;
}

TunnelMotion advanceTunnelMotion(TubeRideObj* obj) {
    const ParamSlot* p = obj->head.params;
    const double w = obj->head.videoInfo.frameWidth, h = obj->head.videoInfo.frameHeight;
    TunnelMotion m;
    m.scaleStepX = scaleStepFor(p[kTubeScaleX].value);
    m.scaleStepY = scaleStepFor(p[kTubeScaleY].value);
    obj->phaseX += double(p[kTubeRotate1CosX].value) / 10.0;
    obj->phaseX2 += double(p[kTubeRotate2CosX].value) / 10.0;
    obj->phaseY += double(p[kTubeRotate1SinY].value) / 10.0;
    obj->phaseY2 += double(p[kTubeRotate2SinY].value) / 10.0;
    obj->scrollX = scrolled(obj->scrollX, p[kTubeTranslateX].value, w);
    obj->scrollY = scrolled(obj->scrollY, p[kTubeTranslateY].value, h);
    const double swayX = w * std::cos(obj->phaseX) * std::cos(obj->phaseX2) * double(p[kTubeOffsetX].value);
    const double swayY = h * std::sin(obj->phaseY) * std::cos(obj->phaseY2) * double(p[kTubeOffsetY].value);
    m.columnOffset = int32_t(lowBits32((2.0 * w + obj->scrollX) + swayX));
    m.rowOffset = int32_t(lowBits32((2.0 * h + swayY) + obj->scrollY));
    return m;
}
