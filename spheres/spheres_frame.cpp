// XolSpheres1's instance set-up and frame driver.
#include <algorithm>

#include "platform/frame_bytes.h"
#include "platform/memory.h"
#include "platform/parallel_loop.h"
#include "spheres/spheres_bands.h"
#include "spheres/spheres_engine.h"

// A block of `lanes` lanes of rings, or null when it cannot be allocated. It
// is filled with zeros at once, so that its pages are in memory before a
// frame writes them.
static uint8_t* newRingLanes(const SpheresObj* self, int lanes) {
    size_t bytes;
    if (!checkedSize(self->ringBytes, kLayerCount, size_t(lanes), &bytes))
        return nullptr;
    auto* block = static_cast<uint8_t*>(alignedAlloc(bytes));
    if (block) {
        preferLargePages(block, bytes);
        fillFrameBytes(block, 0, bytes);
    }
    return block;
}

bool allocateSpheresFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    SpheresObj* self = effectRecord<SpheresObj>(obj);
    const int64_t width = obj->videoInfo.frameWidth, height = obj->videoInfo.frameHeight;
    size_t frameBytes;
    self->ringBytes = canvasRingBytes(width, bytesPerPixel);
    // Start with as many lanes as a frame on the creating thread would use.
    // A later frame that may use more threads adds lanes for them.
    self->ringLanes = int32_t(parallelThreadCount());
    // A frame with no columns has rings of no bytes, and draws nothing.
    if (!checkedSize(size_t(width), size_t(height), size_t(bytesPerPixel), &frameBytes) ||
        (width > 0 && self->ringBytes == 0))
        return false;
    self->fAccumulator = static_cast<uint8_t*>(alignedAlloc(frameBytes));
    self->fRings = newRingLanes(self, self->ringLanes);
    if (!self->fAccumulator || !self->fRings)
        return false;
    // Of these blocks, only fAccumulator's zeros can reach a host, through
    // frames of other pixel sizes sent before any frame is drawn.
    preferLargePages(self->fAccumulator, frameBytes);
    fillFrameBytes(self->fAccumulator, 0, frameBytes);
    return true;
}

int ringLanesFor(SpheresObj* self, int threads) {
    if (threads > self->ringLanes && threads > self->ringLanesRefused) {
        // The lanes grow once for the new count. If that fails, the frame runs
        // on the lanes the instance has, and neither this count nor a smaller
        // one is tried again.
        if (uint8_t* grown = newRingLanes(self, threads)) {
            alignedFree(self->fRings);
            self->fRings = grown;
            self->ringLanes = threads;
        } else {
            self->ringLanesRefused = threads;
        }
    }
    return std::min(threads, int(self->ringLanes));
}

bool buildSpheresEffect(PlugObj* obj) {
    SpheresObj* self = effectRecord<SpheresObj>(obj);
    for (WobbleField& field : self->wobbleFields) {
        field.fCurrent = static_cast<WobbleNode*>(alignedAllocArray(kWobbleNodes, sizeof(WobbleNode)));
        field.fTarget = static_cast<WobbleNode*>(alignedAllocArray(kWobbleNodes, sizeof(WobbleNode)));
        if (!field.fCurrent || !field.fTarget)
            return false;
    }
    self->fThirdsTable = static_cast<int32_t*>(alignedAllocArray(kThirdsTableSize, sizeof(int32_t)));
    if (!self->fThirdsTable)
        return false;
    drawInitialWobbleGrids(self->wobbleFields);
    buildThirdsTable(self->fThirdsTable);
    return true;
}

LayerLevels layerLevelsOf(const PlugObj* obj) {
    static constexpr float kGainScale[kLayerCount] = {1536.0f, 1024.0f, 768.0f};
    LayerLevels levels;
    for (int k = 0; k < kLayerCount; ++k) {
        levels.threshold[k] = levelOf(obj->params[kLimit1 + k].value);
        levels.gain[k] = int32_t(obj->params[kMultiply1 + k].value * kGainScale[k]);
    }
    return levels;
}

uint32_t spheresProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob job;
    if (!prepareFrameData(obj, pFrameData, &job))
        return FF_FAIL;
    SpheresObj* self = effectRecord<SpheresObj>(obj);
    const int bpp = job.bytesPerPixel;
    const LayerLevels levels = layerLevelsOf(obj);
    // Nothing but the drifts draws random numbers, so the fields drift first,
    // in their order, and the layers may then be drawn side by side.
    for (WobbleField& field : self->wobbleFields)
        driftWobbleField(&field);
    if (bpp == 3 || bpp == 4) {
        // The sum goes to the output band by band, unless the output could
        // overwrite input rows another band has still to read: a band
        // stamps from input rows above and below its own.
        uint8_t* const direct = framesOverlap(job) ? nullptr : job.output;
        renderLayersInBands(self, bpp, job.input, levels, direct);
        if (direct)
            return FF_SUCCESS;
    }
    // Nothing is drawn for other pixel sizes: the output gets what earlier
    // frames left. The checks allow no pixel larger than the instance's, so
    // the rows fit the instance's buffers.
    copyFrameBytes(job.output, self->fAccumulator, size_t(job.width) * size_t(job.height) * size_t(bpp));
    return FF_SUCCESS;
}
