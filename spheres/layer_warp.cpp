// The layer warp: the frame is cut into 32 x 32 cells whose corners are the
// offset grid's nodes moved by their offsets; every pixel takes the canvas
// pixel at the position interpolated between the moved corners.
//
// Positions are 16.16 values held in 64 bits, so frames wider or higher than
// 32767 pixels do not wrap; below that the results equal 32-bit arithmetic.
#include <algorithm>

#include "platform/parallel_loop.h"
#include "spheres/spheres_engine.h"

namespace {

struct Point {
    int64_t x, y;
};

struct WarpJob {
    uint8_t* accumulator;
    const uint8_t* canvas;
    const uint8_t* input;
    const WobbleNode* grid;
    int64_t width, height;
    int64_t cellColumns;
    // The clamp keeps samples off the border pixels: [1, W - 2]; a side
    // under 3 pixels samples index 0.
    int64_t maxX, maxY;
};

inline int64_t clampSample(int64_t s, int64_t high) {
    if (s <= 0)
        s = 1;
    if (s > high)
        s = high;
    return s;
}

inline Point movedCorner(const WobbleNode& node, int64_t x, int64_t y) {
    return Point{(x << 16) + node.dx, (y << 16) + node.dy};
}

// Pixel rows [y0, y1). Row t of a cell starts at the edge points the cell's
// rounded edge steps reach after t rows, which is what stepping row by row
// through the cell gives; so rows can be done in any order.
template <int Bpp, bool Assign>
void warpRows(const WarpJob& job, int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t i = y >> kWarpCellShift;
        const int64_t t = y & 31;
        const WobbleNode* top = job.grid + (i & 31) * kWobbleGridSide;
        const WobbleNode* bottom = job.grid + ((i + 1) & 31) * kWobbleGridSide;
        uint8_t* dstRow = job.accumulator + y * job.width * Bpp;
        const uint8_t* inputRow = job.input + y * job.width * Bpp;
        for (int64_t c = 0; c < job.cellColumns; ++c) {
            const int64_t x0 = c << kWarpCellShift;
            const int64_t xEnd = std::min(x0 + 32, job.width);
            if (x0 >= xEnd)
                break;
            const int64_t left = c & 31, right = (c + 1) & 31;
            const Point p00 = movedCorner(top[left], x0, i * 32);
            const Point p01 = movedCorner(top[right], x0 + 32, i * 32);
            const Point p10 = movedCorner(bottom[left], x0, i * 32 + 32);
            const Point p11 = movedCorner(bottom[right], x0 + 32, i * 32 + 32);
            const Point l{p00.x + t * ((p10.x - p00.x) >> 5), p00.y + t * ((p10.y - p00.y) >> 5)};
            const Point r{p01.x + t * ((p11.x - p01.x) >> 5), p01.y + t * ((p11.y - p01.y) >> 5)};
            const Point step{(r.x - l.x) >> 5, (r.y - l.y) >> 5};
            Point q = l;
            for (int64_t x = x0; x < xEnd; ++x, q.x += step.x, q.y += step.y) {
                const int64_t sx = clampSample(q.x >> 16, job.maxX);
                const int64_t sy = clampSample(q.y >> 16, job.maxY);
                const uint8_t* src = job.canvas + (sy * job.width + sx) * Bpp;
                uint8_t* dst = dstRow + x * Bpp;
                if constexpr (Assign) {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                } else {
                    dst[0] = uint8_t(std::min(255, dst[0] + src[0]));
                    dst[1] = uint8_t(std::min(255, dst[1] + src[1]));
                    dst[2] = uint8_t(std::min(255, dst[2] + src[2]));
                    if constexpr (Bpp == 4)
                        dst[3] = inputRow[x * 4 + 3];
                }
            }
        }
    }
}

template <int Bpp>
void warpLayerOf(const WarpJob& job, int layer) {
    if (layer == 1) {
        // Layer 1 stays on the calling thread.
        warpRows<Bpp, true>(job, 0, job.height);
        return;
    }
    const int64_t rowsPerBlock = std::max<int64_t>(1, 8192 / job.width);
    parallelFor(job.height, rowsPerBlock,
                [&](int64_t begin, int64_t end) { warpRows<Bpp, false>(job, begin, end); });
}

}  // namespace

void warpLayer(SpheresObj* obj, int layer, int bytesPerPixel, const uint8_t* input) {
    WarpJob job;
    job.accumulator = obj->fAccumulator;
    job.canvas = obj->fCanvas;
    job.input = input;
    job.grid = obj->wobbleFields[layer - 1].fCurrent;
    job.width = obj->head.videoInfo.frameWidth;
    job.height = obj->head.videoInfo.frameHeight;
    job.cellColumns = (job.width >> kWarpCellShift) + 1;
    job.maxX = std::max<int64_t>(job.width - 2, 0);
    job.maxY = std::max<int64_t>(job.height - 2, 0);
    if (bytesPerPixel == 4)
        warpLayerOf<4>(job, layer);
    else
        warpLayerOf<3>(job, layer);
}
