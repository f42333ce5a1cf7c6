// XolSpheres1's instance set-up and frame driver.
#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "platform/parallel_loop.h"
#include "spheres/spheres_engine.h"

bool allocateSpheresFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    SpheresObj* self = effectRecord<SpheresObj>(obj);
    self->fCanvas = allocateFrameBuffer(obj, bytesPerPixel);
    self->fUpperCanvas = allocateFrameBuffer(obj, bytesPerPixel);
    self->fAccumulator = allocateFrameBuffer(obj, bytesPerPixel);
    size_t ringBytes;
    if (checkedSize(obj->videoInfo.frameWidth, size_t(kLayerOneRingRows), size_t(bytesPerPixel), &ringBytes))
        self->fLayerOneRows = static_cast<uint8_t*>(alignedAllocZeroed(ringBytes));
    return self->fCanvas && self->fUpperCanvas && self->fAccumulator && self->fLayerOneRows;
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

// Layer 1 runs as one block, serially, in bands: a band of cell rows is
// cleared and stamped into the ring, and the rows whose samples now lie in
// finished canvas rows are warped while those rows are still in cache.
struct LayerOneWork {
    SpheresObj* obj;
    int bytesPerPixel;
    const uint8_t* input;
    int32_t threshold, gain;
};

static void drawLayerOne(void* context) {
    const LayerOneWork& work = *static_cast<const LayerOneWork*>(context);
    SpheresObj* obj = work.obj;
    const int64_t height = obj->head.videoInfo.frameHeight;
    const int64_t cellRows = circleCellRows(obj, 1);
    if (cellRows == 0) {
        stampLayerOneBand(obj, work.bytesPerPixel, work.input, work.threshold, work.gain, 0, 0);
        warpLayerOneRows(obj, work.bytesPerPixel, work.input, 0, height);
        return;
    }
    int64_t warped = 0;
    for (int64_t r0 = 0; r0 < cellRows; r0 += kLayerOneBandCellRows) {
        const int64_t r1 = std::min(cellRows, r0 + kLayerOneBandCellRows);
        stampLayerOneBand(obj, work.bytesPerPixel, work.input, work.threshold, work.gain, r0, r1);
        const int64_t finished = r1 == cellRows ? height : circleGridOf(1) * r1;
        const int64_t warpEnd = finished == height ? height : std::max(warped, finished - kWarpReachRows);
        warpLayerOneRows(obj, work.bytesPerPixel, work.input, warped, warpEnd);
        warped = warpEnd;
    }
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
        LayerOneWork layerOne{self, bpp, job.input, levels.threshold[0], levels.gain[0]};
        stampUpperLayersBeside(self, bpp, job.input, levels, BesideWork{drawLayerOne, &layerOne});
        // The sum goes to the output row by row, unless the output could
        // overwrite input rows another thread has still to read (the warp
        // reads only the input pixel at the place it writes).
        if (job.output == job.input || !framesOverlap(job)) {
            warpUpperLayers(self, bpp, job.input, job.output);
            return FF_SUCCESS;
        }
        warpUpperLayers(self, bpp, job.input, nullptr);
    }
    // Nothing is drawn for other pixel sizes: the output gets what earlier
    // frames left. The checks allow no pixel larger than the instance's, so
    // the rows fit the instance's buffers.
    const int64_t rowBytes = int64_t(job.width) * bpp;
    parallelFor(job.height, std::max<int64_t>(1, 65536 / std::max<int64_t>(1, rowBytes)),
                [&](int64_t begin, int64_t end) {
                    std::memcpy(job.output + begin * rowBytes, self->fAccumulator + begin * rowBytes,
                                size_t((end - begin) * rowBytes));
                });
    return FF_SUCCESS;
}
