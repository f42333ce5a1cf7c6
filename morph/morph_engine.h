// The map-morph engine shared by the four morph plug-ins: its instance
// record, size modes, instance set-up and per-frame steps.
#pragma once

#include <cstdint>

#include "host/host_interface.h"

struct MorphMapEntry {
    int32_t srcX;   // source column in map pixels, times 1020
    int32_t srcY;   // source row in map pixels, times 1020
    int16_t shade;  // shading weight 0..255; 255 darkens least
};

// What the renderer reads of a map entry: the two index-table positions
// (value >> 8, below 32768 for every side the engine accepts) and the shade.
// Half the size of a map entry, so a frame streams half the bytes.
struct RenderEntry {
    uint16_t positionX;
    uint16_t positionY;
    int16_t shade;
};

inline RenderEntry renderEntryOf(const MorphMapEntry& e) {
    return RenderEntry{uint16_t(e.srcX >> 8), uint16_t(e.srcY >> 8), e.shade};
}

inline constexpr int kMaxTargetMaps = 4;
inline constexpr int kZoomLevels = 32;
// The engine indexes its per-frame tables with 4 positions per map pixel in
// 32768-entry tables, which bounds a side to 32768 pixels.
inline constexpr uint32_t kMaxMorphSide = 32768;

// Size mode of a frame: quarter size when the larger side exceeds 4096.
struct MorphGeometry {
    bool quarterSizeMode;
    int32_t mapWidth, mapHeight;
    double geomWidth, geomHeight;
    double centreX, centreY;
};
MorphGeometry morphGeometryFor(const VideoInfoStruct& videoInfo);

struct MorphObj;

// What distinguishes one morph plug-in: its maps and its target selection.
struct MorphPluginSpec {
    int targetMapCount;
    // Target slot for each "Swirler Map" index 1..4 (entry 0 unused).
    int targetSlotForIndex[5];
    // Fills the target maps in slot order, calls resetMotionState, then fills
    // fCurrentMap. Returns false only if the plug-in's own allocation fails.
    bool (*buildMaps)(MorphObj* obj, const MorphGeometry& geometry);
};

struct MorphObj {
    PlugObj head;
    uint8_t* fEffectFrame;
    uint8_t* fUpscaledFrame;
    MorphMapEntry* fCurrentMap;
    MorphMapEntry* fTargetMaps[kMaxTargetMaps];
    double phaseX, phaseX2, phaseY, phaseY2;
    double scrollX, scrollY;
    int32_t* fZoomTablesX[kZoomLevels];
    int32_t* fZoomTablesY[kZoomLevels];
    // Per-frame index tables, kept with the instance so that frames allocate
    // nothing and need no large stack.
    int32_t* fFrameIndexX;
    int32_t* fFrameIndexY;
    // The index tables as byte offsets into the source frame, so that a
    // pixel's address costs two look-ups and an addition.
    uint32_t* fFrameColumnOffsets;
    size_t* fFrameRowOffsets;
    // fCurrentMap in the renderer's form; behind it while renderMapStale.
    RenderEntry* fRenderMap;
    bool renderMapStale;
    int32_t targetIndex;
    float morphProgress;
    const MorphPluginSpec* spec;
};

// The 13 parameters every morph plug-in declares.
enum MorphParam {
    kMapBlend, kSwirlerMap, kScaleX, kScaleY, kOffsetX, kOffsetY, kCosXSinX, kSinYSinY,
    kTransposeX, kTransposeY, kShadeAmount, kAlphaShade, kFxAmount, kMorphParamCount
};
inline constexpr ParamDef kMorphParamDefs[kMorphParamCount] = {
    makeParamDef("Map Blend", 0.2f),    makeParamDef("Swirler Map", 0.51f), makeParamDef("Scale X", 0.5f),
    makeParamDef("Scale Y", 0.854f),    makeParamDef("Offset X", 0.5f),     makeParamDef("Offset Y", 0.5f),
    makeParamDef("CosX SinX", 0.0f),    makeParamDef("SinY SinY", 0.0f),    makeParamDef("Transpose X", 0.55f),
    makeParamDef("Transpose Y", 0.55f), makeParamDef("Shade Amount", 0.75f), makeParamDef("Alpha Shade", 0.0f),
    makeParamDef("FX Amount", 1.0f),
};

// fEffectFrame leads: it is released before the multi-frame record.
inline constexpr OwnedBlocks kMorphOwnedBlocks[] = {
    XOL_OWNED(MorphObj, fEffectFrame, 1),
    XOL_OWNED(MorphObj, fUpscaledFrame, 1),
    XOL_OWNED(MorphObj, fCurrentMap, 1),
    XOL_OWNED(MorphObj, fTargetMaps, kMaxTargetMaps),
    XOL_OWNED(MorphObj, fZoomTablesX, kZoomLevels),
    XOL_OWNED(MorphObj, fZoomTablesY, kZoomLevels),
    XOL_OWNED(MorphObj, fFrameIndexX, 1),
    XOL_OWNED(MorphObj, fFrameIndexY, 1),
    XOL_OWNED(MorphObj, fFrameColumnOffsets, 1),
    XOL_OWNED(MorphObj, fFrameRowOffsets, 1),
    XOL_OWNED(MorphObj, fRenderMap, 1),
};
inline constexpr uint32_t kMorphOwnedBlockRuns = sizeof kMorphOwnedBlocks / sizeof kMorphOwnedBlocks[0];

// Instance set-up steps, used as the plug-in's PluginDecl hooks.
bool allocateMorphFrameBuffers(PlugObj* obj, int bytesPerPixel);
bool setupMorphInstance(PlugObj* obj, const MorphPluginSpec* spec);
void resetMotionState(MorphObj* obj);

// The set-up hook of the plug-in that `spec` describes.
template <const MorphPluginSpec& spec>
bool setupMorphInstanceFor(PlugObj* obj) {
    return setupMorphInstance(obj, &spec);
}

// One frame: select, morph, move, render, enlarge when quarter size, cross-fade.
uint32_t morphProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData);

// A morph plug-in's declaration record; only identity, texts, record size
// and set-up differ between them.
constexpr PluginDecl makeMorphPluginDecl(PlugInfoStruct info, PlugExtendedInfoStruct extendedInfo,
                                         size_t recordSize, bool (*buildEffect)(PlugObj*)) {
    return PluginDecl{info,
                      extendedInfo,
                      kMorphParamCount,
                      kMorphParamDefs,
                      recordSize,
                      allocateMorphFrameBuffers,
                      buildEffect,
                      morphProcessFrameMulti,
                      kMorphOwnedBlocks,
                      kMorphOwnedBlockRuns,
                      true};  // its one failure after the checks, the quarter-size enlargement, precedes any write
}
