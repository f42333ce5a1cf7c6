// XolSpheres1's instance set-up and frame driver.
#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "platform/parallel_loop.h"
#include "spheres/spheres_engine.h"

bool allocateSpheresFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    SpheresObj* self = effectRecord<SpheresObj>(obj);
    self->fCanvas = allocateFrameBuffer(obj, bytesPerPixel);
    self->fLayerTwoCanvas = allocateFrameBuffer(obj, bytesPerPixel);
    self->fLayerThreeCanvas = allocateFrameBuffer(obj, bytesPerPixel);
    self->fAccumulator = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fCanvas && self->fLayerTwoCanvas && self->fLayerThreeCanvas && self->fAccumulator;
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
        stampLayers(self, bpp, job.input, levels);
        // The sum goes to the output row by row, unless the output could
        // overwrite input rows another thread has still to read (the warp
        // reads only the input pixel at the place it writes).
        if (job.output == job.input || !framesOverlap(job)) {
            warpLayersTogether(self, bpp, job.input, job.output);
            return FF_SUCCESS;
        }
        warpLayersTogether(self, bpp, job.input, nullptr);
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
