// The translucent-circles effect: three layers of brightness-gated circles on
// 4, 8 and 16 pixel grids, each carried through its own drifting field of
// random offsets and summed with saturation.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/host_interface.h"

// One node of a 32 x 32 offset grid with 32-pixel spacing; offsets in 16.16.
struct WobbleNode {
    int32_t dx;
    int32_t dy;
};

inline constexpr int kWobbleGridSide = 32;
inline constexpr int kWobbleNodes = kWobbleGridSide * kWobbleGridSide;
inline constexpr int kWarpCellShift = 5;  // warp cells of 32 x 32 pixels
inline constexpr int kLayerCount = 3;
inline constexpr int kThirdsTableSize = 768;

// One offset field: fCurrent eases toward fTarget, which is drawn anew
// every fourth drift.
struct WobbleField {
    int32_t stepCounter;
    WobbleNode* fCurrent;
    WobbleNode* fTarget;
};

struct SpheresObj {
    PlugObj head;
    uint8_t* fAccumulator;  // the warped layers summed
    WobbleField wobbleFields[kLayerCount];
    int32_t* fThirdsTable;  // entry i = i / 3: brightness of a channel sum
    // Rows of the three layers' circles for the frame in bands. There is one
    // lane for each of ringLanes threads, and a lane holds three rings of
    // canvas rows, each ringBytes long. The lanes grow when a frame may use
    // more threads. When growing to some count fails, that count is kept in
    // ringLanesRefused, and neither it nor a smaller count is tried again.
    uint8_t* fRings;
    int32_t ringLanes;
    int32_t ringLanesRefused;
    size_t ringBytes;
};

enum SpheresParam { kLimit1, kLimit2, kLimit3, kMultiply1, kMultiply2, kMultiply3, kSpheresParamCount };
inline constexpr ParamDef kSpheresParamDefs[kSpheresParamCount] = {
    makeParamDef("Limit 1", 0.2f),    makeParamDef("Limit 2", 0.4f),    makeParamDef("Limit 3", 0.6f),
    makeParamDef("Multiply 1", 0.7f), makeParamDef("Multiply 2", 0.5f), makeParamDef("Multiply 3", 0.3f),
};

// fAccumulator is the frame-sized work buffer, so it comes first: the first
// block is released before the multi-frame record.
inline constexpr OwnedBlocks kSpheresOwnedBlocks[] = {
    XOL_OWNED(SpheresObj, fAccumulator, 1),
    XOL_OWNED(SpheresObj, wobbleFields[0].fCurrent, 2),
    XOL_OWNED(SpheresObj, wobbleFields[1].fCurrent, 2),
    XOL_OWNED(SpheresObj, wobbleFields[2].fCurrent, 2),
    XOL_OWNED(SpheresObj, fThirdsTable, 1),
    XOL_OWNED(SpheresObj, fRings, 1),
};
static_assert(offsetof(WobbleField, fTarget) == offsetof(WobbleField, fCurrent) + sizeof(WobbleNode*),
              "a field's two grids are one run of owned blocks");

// --- offset fields -------------------------------------------------------

// One offset component from a generator value r in 0..32767: a whole number
// of pixels in -16..+16, in 16.16. Every offset is made here or eased from
// such values toward another, so no offset ever leaves that range; the
// clamp holds it there for any scripted source of draws too.
inline constexpr int32_t kWobbleReach = 16 * 65536;
constexpr int32_t wobbleComponentOf(int r) {
    const int32_t q = (std::clamp(r, 0, 32767) * 32) / 32767;
    return (q - 16) * 65536;
}
static_assert(wobbleComponentOf(0) == -kWobbleReach && wobbleComponentOf(32767) == kWobbleReach);
void randomizeWobbleGrid(WobbleNode* grid);
// One frame's step: a new target every fourth call, then a sixteenth of the
// way toward it, rounded down: an offset moves toward its target and never
// past it, so it stays between its last value and the target, both within
// the range.
void driftWobbleField(WobbleField* field);
// The creation draws: current grids, then target grids, the three fields
// interleaved node by node with two discarded values after each node.
void drawInitialWobbleGrids(WobbleField* fields);
void buildThirdsTable(int32_t* table);

// --- per-frame values ----------------------------------------------------

struct LayerLevels {
    int32_t threshold[kLayerCount];
    int32_t gain[kLayerCount];
};
LayerLevels layerLevelsOf(const PlugObj* obj);

// --- stamping and warp ---------------------------------------------------

// Grid side of layer k (1..3).
inline constexpr int circleGridOf(int layer) {
    return 4 << (layer - 1);
}
// The quadrant table of layer k, N x N entries row by row.
const int32_t* circleStampOf(int layer);

// The frame's steps together: the three layers stamped into small rings of
// rows and warped from them into fAccumulator, tile by tile in one parallel
// pass; each finished pixel is also stored to `output` unless it is null.
// bytesPerPixel 3 or 4.
void renderLayersInBands(SpheresObj* obj, int bytesPerPixel, const uint8_t* input, const LayerLevels& levels,
                         uint8_t* output);

// --- instance and frame --------------------------------------------------

bool allocateSpheresFrameBuffers(PlugObj* obj, int bytesPerPixel);
bool buildSpheresEffect(PlugObj* obj);
uint32_t spheresProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData);

constexpr PluginDecl makeSpheresPluginDecl(PlugInfoStruct info, PlugExtendedInfoStruct extendedInfo) {
    return PluginDecl{info,
                      extendedInfo,
                      kSpheresParamCount,
                      kSpheresParamDefs,
                      sizeof(SpheresObj),
                      allocateSpheresFrameBuffers,
                      buildSpheresEffect,
                      spheresProcessFrameMulti,
                      kSpheresOwnedBlocks,
                      sizeof kSpheresOwnedBlocks / sizeof kSpheresOwnedBlocks[0],
                      true};  // a frame fails only in the checks, before any write
}
