// The lens-field effect of XolGlassOrbs1: up to 128 glass lenses drift in a
// box around eight attractors; every frame the cloud is turned, projected
// onto the picture, and each lens pulls the sample points it covers toward
// its centre, which magnifies the picture under it.
#pragma once

#include <cstdint>

#include "host/host_interface.h"

struct SamplePoint {
    float x;  // input column
    float y;  // input row
};

struct Vec3f {
    float x, y, z;
};

struct Vec4f {
    float x, y, z, w;
};

inline constexpr int kLensCount = 128;
inline constexpr int kAttractorCount = 8;

struct GlassOrbsObj {
    PlugObj head;                  // videoInfo sits in the head
    const int16_t* fLensProfile;   // the radial lens profile shared by every instance, see lens_profile.h
    uint8_t* fInputCopy;           // 4 bytes per pixel of room; holds the input when it is also the output
    SamplePoint* fSampleMap;       // per output pixel, the input position it shows
    uint8_t fLensesReady;          // lenses and attractors hold a scattered state
    Vec3f* fAttractors;            // kAttractorCount
    Vec4f* fLensPositions;         // kLensCount, relative to the centre of the box
    Vec3f* fLensVelocities;        // kLensCount
    int32_t activeLensCount;       // lenses moved and drawn this frame, 1..kLensCount
    float rotationX, rotationY, rotationZ;  // this frame's turn of the cloud, radians
};

enum LensParam {
    kDrawSwitch, kDotScale, kLensStrength, kSpeed, kNumLenses, kAngleX, kAngleY, kAngleZ, kOriginX,
    kOriginY, kOriginZ, kTranslateX, kTranslateY, kTranslateZ, kAlphaSwitch, kUnusedParam, kLensParamCount
};

inline constexpr ParamDef kLensParamDefs[kLensParamCount] = {
    makeParamDef("Draw Switch!", 0.5f), makeParamDef("Dot Scale", 0.35f),  makeParamDef("Lens Strength", 0.08f),
    makeParamDef("Speed", 0.15f),       makeParamDef("Num Lenses", 0.25f), makeParamDef("Angle X", 0.5f),
    makeParamDef("Angle Y", 0.5f),      makeParamDef("Angle Z", 0.5f),     makeParamDef("Origin X", 0.5f),
    makeParamDef("Origin Y", 0.5f),     makeParamDef("Origin Z", 0.5f),    makeParamDef("Translate X", 0.5f),
    makeParamDef("Translate Y", 0.5f),  makeParamDef("Translate Z", 0.5f), makeParamDef("Alpha Switch", 0.0f),
    makeParamDef("", 0.0f),
};

// Float to int32 with truncation toward zero, as the x86 conversion does it:
// a value that is not a number or does not fit becomes INT32_MIN.
inline bool fitsInt32(float v) {
    return v >= -2147483648.0f && v < 2147483648.0f;
}
inline int32_t truncToInt32(float v) {
    return fitsInt32(v) ? int32_t(v) : INT32_MIN;
}

// Everything a frame derives from the parameters and the frame size.
struct LensFrameValues {
    float cloudSpan;      // m, edge of the lens box: 1.2 max(W, H)
    float baseLensSize;
    float depthOffset;
    float screenOffsetX, screenOffsetY;
    float cloudShiftX, cloudShiftY, cloudShiftZ;
    float rotationX, rotationY, rotationZ;
    float stepScale;
    float pushGain;       // 4 "Lens Strength"
    bool drawEnabled;
    int32_t activeLensCount;
};
LensFrameValues lensFrameValues(const ParamSlot* params, int32_t width, int32_t height);

// Instance set-up after the multi-frame record, and the frame.
bool setupGlassOrbsInstance(PlugObj* obj);
uint32_t glassOrbsProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData);

// Released after the multi-frame record; no frame buffer leads (empty first run).
inline constexpr OwnedBlocks kGlassOrbsOwnedBlocks[] = {
    XOL_OWNED(GlassOrbsObj, fLensPositions, 0),  XOL_OWNED(GlassOrbsObj, fLensPositions, 1),
    XOL_OWNED(GlassOrbsObj, fLensVelocities, 1), XOL_OWNED(GlassOrbsObj, fAttractors, 1),
    XOL_OWNED(GlassOrbsObj, fInputCopy, 1),      XOL_OWNED(GlassOrbsObj, fSampleMap, 1),
};

constexpr PluginDecl makeGlassOrbsPluginDecl(PlugInfoStruct info, PlugExtendedInfoStruct extendedInfo) {
    return PluginDecl{info,
                      extendedInfo,
                      kLensParamCount,
                      kLensParamDefs,
                      sizeof(GlassOrbsObj),
                      nullptr,
                      setupGlassOrbsInstance,
                      glassOrbsProcessFrameMulti,
                      kGlassOrbsOwnedBlocks,
                      sizeof kGlassOrbsOwnedBlocks / sizeof kGlassOrbsOwnedBlocks[0],
                      true};  // a frame fails only in the checks, before any write
}
