// The engine's inner steps, exposed for the engine's own files and tests.
#pragma once

#include "morph/morph_engine.h"
#include "platform/parallel_loop.h"

// Map entries per block of the per-frame loops: small enough that idle
// threads can take over a stalled thread's share, large enough that handing
// out a block costs nothing next to its work.
inline constexpr int64_t kEntriesPerBlock = 4096;

// Values of one frame's motion, derived from the parameters.
struct MorphMotion {
    int zoomLevelX, zoomLevelY;
    double shiftX, shiftY;
};

// "Swirler Map" index 1..4 for a clamped value: each quarter of [0, 1] its
// own index, a boundary value belonging to the lower one.
int targetIndexFor(float swirlerMap);

// Picks this frame's target map and returns the morph progress to start
// from: 0 after a change of index, else the stored progress.
float selectTargetMap(MorphObj* obj, const MorphMapEntry** target);

// This frame's morph step: fCurrentMap's entries move one step toward the
// target at this rate; a rate of 0 runs no step.
struct MorphStep {
    const MorphMapEntry* target = nullptr;
    int rate = 0;
};

// Advances the progress and stores it; returns the rate of this frame's step
// over `count` entries: the "Map Blend" level while the progress is below
// 0.99, else 0.
int morphStepRate(MorphObj* obj, int64_t count, float progress);

// Rewrites entries [begin, end) of fRenderMap from fCurrentMap.
void refreshRenderMap(MorphObj* obj, int64_t begin, int64_t end);

// One morph step over entries [begin, end), in the vector width chosen for
// this CPU; both widths give the same entries.
void morphEntries(MorphMapEntry* current, const MorphMapEntry* target, int64_t begin, int64_t end, int morphRate);
// The step in 128-bit vectors (any x86-64) and in 256-bit AVX2 vectors; call
// the wide one only where wideVectorsAvailable() (platform/wide_vectors.h).
void morphEntriesBaseline(MorphMapEntry* current, const MorphMapEntry* target, int64_t begin, int64_t end,
                          int morphRate);
void morphEntriesWide(MorphMapEntry* current, const MorphMapEntry* target, int64_t begin, int64_t end,
                      int morphRate);

MorphMotion advanceMotion(MorphObj* obj, const MorphGeometry& geometry);
void buildFrameIndexTables(MorphObj* obj, const MorphGeometry& geometry, const MorphMotion& motion);

void buildZoomTable(int32_t* table, int32_t mapSize, int level);

// At full size the cross-fade can be fused into the render: each picture
// pixel is blended with the input pixel at its own position and written to
// the output, with the bytes the separate cross-fade would give.
struct FusedFade {
    uint8_t* output;
    int fxLevel;
};

// Runs the morph step, if any, and renders fEffectFrame (mapWidth x
// mapHeight pixels) through the current map, or, with a fused fade, the
// cross-faded frame into its output. While the map morphs, each block of
// pixels steps the entries it reads and renders straight from them, and
// fRenderMap is brought up to date while the first frame without a step
// renders.
void renderThroughMap(MorphObj* obj, const MorphGeometry& geometry, const uint8_t* source, int bytesPerPixel,
                      const MorphStep& step = {}, const FusedFade* fusedFade = nullptr);

// Enlarges the quarter-size picture into fUpscaledFrame: 0, or the resize's
// failure status.
int upscaleQuarterFrame(MorphObj* obj, const MorphGeometry& geometry, int bytesPerPixel);
