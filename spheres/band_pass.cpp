// The frame in tiles of a strip of columns by a band of rows: every tile
// makes the canvas pixels it reads in rings of its running thread, a row
// ahead of the warp, then warps its pixels from them.
#include <algorithm>

#include "platform/parallel_loop.h"
#include "spheres/spheres_bands.h"
#include "spheres/spheres_engine.h"
#include "spheres/warp_samples.h"

namespace {

struct Tiles {
    int64_t strips, bands, bandRows;
};

// Each tile makes again the 33 or more canvas rows and columns around its
// edges, so tiles are kept as large as a few per thread allow.
Tiles tilesOf(int64_t width, int64_t height, int lanes) {
    Tiles t;
    t.strips = (width + kStripWidth - 1) / kStripWidth;
    const int64_t bandsWanted = std::max<int64_t>(1, (int64_t(lanes) * 4 + t.strips - 1) / t.strips);
    t.bandRows = std::max<int64_t>(32, ((height + bandsWanted - 1) / bandsWanted + 31) & ~int64_t(31));
    t.bands = (height + t.bandRows - 1) / t.bandRows;
    return t;
}

}  // namespace

void renderLayersInBands(SpheresObj* obj, int bytesPerPixel, const uint8_t* input, const LayerLevels& levels,
                         uint8_t* output) {
    const int64_t width = obj->head.videoInfo.frameWidth, height = obj->head.videoInfo.frameHeight;
    if (width == 0 || height == 0)
        return;  // no tile to draw
    const int64_t maxX = std::max<int64_t>(width - 2, 0), maxY = std::max<int64_t>(height - 2, 0);
    StampJob jobs[kLayerCount];
    for (int k = 0; k < kLayerCount; ++k)
        jobs[k] = makeStampJob(obj, k + 1, input, levels.threshold[k], levels.gain[k]);
    const int lanes = ringLanesFor(obj, parallelThreadCount());
    const Tiles tiles = tilesOf(width, height, lanes);
    parallelForWithWorker(tiles.strips * tiles.bands, 1, lanes, [&](int64_t begin, int64_t end, int worker) {
        uint8_t* lane = obj->fRings + size_t(worker) * kLayerCount * obj->ringBytes;
        for (int64_t tile = begin; tile < end; ++tile) {
            const int64_t x0 = (tile % tiles.strips) * kStripWidth, x1 = std::min(width, x0 + kStripWidth);
            const int64_t y0 = (tile / tiles.strips) * tiles.bandRows, y1 = std::min(height, y0 + tiles.bandRows);
            CanvasRing rings[kLayerCount];
            LayerCanvas canvases[kLayerCount];
            for (int k = 0; k < kLayerCount; ++k) {
                rings[k].rows = lane + size_t(k) * obj->ringBytes;
                rings[k].stride = canvasRingStride(width);
                startCanvasRing(jobs[k], &rings[k], clampSample(y0 - kSampleReachBack, maxY),
                                clampSample(x0 - kSampleReachBack, maxX),
                                clampSample(x1 - 1 + kSampleReachAhead, maxX));
                canvases[k] =
                    LayerCanvas{rings[k].rows, int32_t(kRingRows - 1), rings[k].stride, rings[k].firstColumn};
            }
            for (int64_t y = y0; y < y1; ++y) {
                for (int k = 0; k < kLayerCount; ++k)
                    makeCanvasRows(jobs[k], bytesPerPixel, &rings[k], clampSample(y + kSampleReachAhead, maxY));
                warpThreeLayerPixels(obj, bytesPerPixel, input, output, canvases, y, y + 1, x0, x1);
            }
        }
    });
}
