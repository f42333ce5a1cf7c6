// The frame in bands of warp cell rows: every band makes the canvas rows it
// reads in rings of its running thread, then warps its rows from them.
#include <algorithm>

#include "platform/parallel_loop.h"
#include "spheres/spheres_bands.h"
#include "spheres/spheres_engine.h"

namespace {

// The rings hold what a warp cell row reads only while every offset stays
// within the drawn range; drifting never leaves it.
bool offsetsFitTheRings(const SpheresObj* obj) {
    for (const WobbleField& field : obj->wobbleFields)
        for (int i = 0; i < kWobbleNodes; ++i)
            if (field.fCurrent[i].dy < -kRingOffsetLimit || field.fCurrent[i].dy > kRingOffsetLimit)
                return false;
    return true;
}

// Each band makes again the 33 or more canvas rows around its edges, so
// bands are kept as long as a few per thread allow.
int64_t cellRowsPerBand(int64_t cellRows, int lanes) {
    return std::max<int64_t>(1, cellRows / (int64_t(lanes) * 4));
}

}  // namespace

bool renderLayersInBands(SpheresObj* obj, int bytesPerPixel, const uint8_t* input, const LayerLevels& levels,
                         uint8_t* output) {
    if (!offsetsFitTheRings(obj))
        return false;
    const int64_t height = obj->head.videoInfo.frameHeight;
    StampJob jobs[kLayerCount];
    const WobbleNode* grids[kLayerCount];
    for (int k = 0; k < kLayerCount; ++k) {
        jobs[k] = makeStampJob(obj, k + 1, nullptr, input, levels.threshold[k], levels.gain[k]);
        grids[k] = obj->wobbleFields[k].fCurrent;
    }
    const int64_t cellRows = (height + 31) >> kWarpCellShift;
    const int lanes = std::max(1, std::min(parallelThreadCount(), int(obj->ringLanes)));
    parallelForWithWorker(cellRows, cellRowsPerBand(cellRows, lanes), lanes,
                          [&](int64_t begin, int64_t end, int worker) {
        uint8_t* lane = obj->fRings + size_t(worker) * kLayerCount * obj->ringBytes;
        CanvasRing rings[kLayerCount];
        LayerCanvas canvases[kLayerCount];
        for (int k = 0; k < kLayerCount; ++k) {
            rings[k].rows = lane + size_t(k) * obj->ringBytes;
            canvases[k] = LayerCanvas{rings[k].rows, int32_t(kRingRows - 1)};
            int64_t first = height;
            for (int64_t i = begin; i < end; ++i)
                first = std::min(first, warpSampleRows(grids[k], i, height).first);
            startCanvasRing(jobs[k], &rings[k], first);
        }
        for (int64_t i = begin; i < end; ++i) {
            for (int k = 0; k < kLayerCount; ++k)
                makeCanvasRows(jobs[k], bytesPerPixel, &rings[k], warpSampleRows(grids[k], i, height).last);
            const int64_t y0 = i << kWarpCellShift;
            warpThreeLayerRows(obj, bytesPerPixel, input, output, canvases, y0, std::min(height, y0 + 32));
        }
    });
    return true;
}
