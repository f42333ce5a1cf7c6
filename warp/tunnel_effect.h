// XolTubeRide1's tunnel: its instance record, the per-instance map built
// from the tunnel table, the per-frame motion and the rendering.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_interface.h"

// One output pixel's texture position: u (around the tube) picks the input
// row and v (along it) the input column, both scaled to the frame.
struct TunnelMapEntry {
    uint16_t u;  // at most frameWidth - 1
    uint16_t v;  // at most frameHeight - 1, and below 274 frameWidth / 1024
};

enum TubeRideParam {
    kTubeScaleX, kTubeScaleY, kTubeOffsetX, kTubeOffsetY, kTubeRotate1CosX, kTubeRotate1SinY,
    kTubeRotate2CosX, kTubeRotate2SinY, kTubeTranslateX, kTubeTranslateY, kTubeFxAmount, kTubeParamCount
};

// The steps of the map build stay within 32-bit range up to this width; the
// height enters them only as a divisor.
inline constexpr uint32_t kMaxTunnelWidth = 32767;

struct TubeRideObj {
    PlugObj head;
    TunnelMapEntry* fTunnelMap;  // frameWidth x frameHeight, raster order
    uint8_t* fEffectFrame;       // the tube picture when it cannot go straight to the output
    double phaseX, phaseX2, phaseY, phaseY2;
    double scrollX, scrollY;
    // Per-frame lookups: the input byte offset of the row that each u picks
    // (frameWidth entries) and of the column that each v picks (frameHeight
    // entries), so that a pixel needs no multiply and no remainder.
    size_t* fRowStarts;
    uint32_t* fColumnBytes;
};

// The instance hooks: frame size limits and the tube picture, then the map
// and the lookups.
bool allocateTunnelFrame(PlugObj* obj, int bytesPerPixel);
bool setupTunnelInstance(PlugObj* obj);

// Resamples the tunnel table to the instance's frame size into fTunnelMap.
void buildTunnelMap(TubeRideObj* obj);

// The values one frame is drawn with.
struct TunnelMotion {
    int32_t scaleStepX, scaleStepY;
    int32_t columnOffset, rowOffset;
};

// trunc(value) reduced to its low 32 bits, for any finite value.
uint32_t lowBits32(double value);
// trunc(65536 / scale) in low 32 bits; a scale of exactly 0 counts as 0.001.
int32_t scaleStepFor(float scale);

// Advances the phases and scroll positions by one frame and answers the
// frame's steps and offsets.
TunnelMotion advanceTunnelMotion(TubeRideObj* obj);

// Fills fRowStarts and fColumnBytes for one frame.
void buildTunnelLookups(TubeRideObj* obj, const TunnelMotion& motion, int bytesPerPixel);

uint32_t tubeRideProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData);
