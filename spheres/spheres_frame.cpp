// XolSpheres1's instance set-up and frame driver.
#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "platform/parallel_loop.h"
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

// Layer 1 runs on the calling thread in bands: a band of cell rows is
// cleared and stamped, and the rows whose samples now lie in finished canvas
// rows are warped while those rows are still in cache.
static void drawLayerOne(SpheresObj* obj, int bytesPerPixel, const uint8_t* input, const LayerLevels& levels) {
    constexpr int64_t kBandCellRows = 8;
    const int64_t height = obj->head.videoInfo.frameHeight;
    const int64_t cellRows = circleCellRows(obj, 1);
    const int32_t threshold = levels.threshold[0], gain = levels.gain[0];
    if (cellRows == 0) {
        clearAndStampCircleLayer(obj, 1, bytesPerPixel, input, threshold, gain);
        warpLayerOneRows(obj, bytesPerPixel, input, 0, height);
        return;
    }
    int64_t warped = 0;
    for (int64_t r0 = 0; r0 < cellRows; r0 += kBandCellRows) {
        const int64_t r1 = std::min(cellRows, r0 + kBandCellRows);
        clearAndStampCellRows(obj, 1, bytesPerPixel, input, threshold, gain, r0, r1);
        const int64_t finished = r1 == cellRows ? height : circleGridOf(1) * r1;
        const int64_t warpEnd = finished == height ? height : std::max(warped, finished - kWarpReachRows);
        warpLayerOneRows(obj, bytesPerPixel, input, warped, warpEnd);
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
    if (bpp == 3 || bpp == 4) {
        // The stamping draws no random numbers, so field 0 may drift first.
        driftWobbleField(&self->wobbleFields[0]);
        drawLayerOne(self, bpp, job.input, levels);
        for (int layer = 2; layer <= kLayerCount; ++layer) {
            clearAndStampCircleLayer(self, layer, bpp, job.input, levels.threshold[layer - 1],
                                     levels.gain[layer - 1]);
            driftWobbleField(&self->wobbleFields[layer - 1]);
            warpLayer(self, layer, bpp, job.input);
        }
    } else {
        // Nothing is drawn, but the fields move on as on any frame.
        for (WobbleField& field : self->wobbleFields)
            driftWobbleField(&field);
    }
    // The checks allow no pixel larger than the instance's, so the rows fit
    // the instance's buffers.
    const int64_t rowBytes = int64_t(job.width) * bpp;
    parallelFor(job.height, std::max<int64_t>(1, 65536 / std::max<int64_t>(1, rowBytes)),
                [&](int64_t begin, int64_t end) {
                    std::memcpy(job.output + begin * rowBytes, self->fAccumulator + begin * rowBytes,
                                size_t((end - begin) * rowBytes));
                });
    return FF_SUCCESS;
}
