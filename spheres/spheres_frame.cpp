// XolSpheres1's instance set-up and frame driver.
#include <cstring>

#include "platform/memory.h"
#include "spheres/spheres_engine.h"

bool allocateSpheresFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    SpheresObj* self = effectRecord<SpheresObj>(obj);
    self->fCanvas = allocateFrameBuffer(obj, bytesPerPixel);
    if (!self->fCanvas)
        return false;
    self->fAccumulator = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fAccumulator != nullptr;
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
    // The checks allow no pixel larger than the instance's, so these bytes
    // fit the instance's buffers.
    const size_t frameBytes = size_t(job.width) * size_t(job.height) * size_t(bpp);
    const bool draws = bpp == 3 || bpp == 4;
    const LayerLevels levels = layerLevelsOf(obj);
    for (int layer = 1; layer <= kLayerCount; ++layer) {
        std::memset(self->fCanvas, 0, frameBytes);
        if (draws)
            stampCircleLayer(self, layer, bpp, job.input, levels.threshold[layer - 1], levels.gain[layer - 1]);
        driftWobbleField(&self->wobbleFields[layer - 1]);
        if (draws)
            warpLayer(self, layer, bpp, job.input);
    }
    std::memcpy(job.output, self->fAccumulator, frameBytes);
    return FF_SUCCESS;
}
