// Circle stamping: every grid node bright enough draws a ring quadrant into
// each cell it is a corner of, half way only toward a partner that draws too.
#include <algorithm>

#include "platform/parallel_loop.h"
#include "spheres/spheres_engine.h"

namespace {

// One quadrant of each ring, centred on entry [0][0].
constexpr int32_t kStamp4[4 * 4] = {
    0,  0,  73, 0,  //
    2,  50, 84, 0,  //
    73, 85, 15, 0,  //
    0,  0,  0,  0,
};

constexpr int32_t kStamp8[8 * 8] = {
    0,   0,   0,   21,  105, 0, 0, 0,  //
    0,   0,   0,   49,  120, 0, 0, 0,  //
    0,   0,   16,  115, 68,  0, 0, 0,  //
    20,  49,  115, 99,  3,   0, 0, 0,  //
    105, 120, 70,  0,   0,   0, 0, 0,  //
    0,   0,   0,   0,   0,   0, 0, 0,  //
    0,   0,   0,   0,   0,   0, 0, 0,  //
    0,   0,   0,   0,   0,   0, 0, 0,
};

constexpr int32_t kStamp16[16 * 16] = {
    0,   0,   0,   0,   0,   0,   6,   29,  87,  138, 0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   0,   9,   39,  107, 150, 0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   3,   15,  50,  128, 128, 0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   1,   7,   26,  72,  157, 80,  0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   1,   5,   18,  49,  113, 156, 18,  0, 0, 0, 0, 0, 0,  //
    0,   0,   3,   7,   17,  42,  89,  165, 80,  0,   0, 0, 0, 0, 0, 0,  //
    6,   9,   15,  26,  48,  88,  158, 119, 3,   0,   0, 0, 0, 0, 0, 0,  //
    29,  38,  49,  71,  112, 165, 120, 9,   0,   0,   0, 0, 0, 0, 0, 0,  //
    86,  107, 127, 155, 157, 83,  0,   0,   0,   0,   0, 0, 0, 0, 0, 0,  //
    137, 151, 130, 82,  21,  0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,  //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,
};

constexpr const int32_t* kCircleStamps[kLayerCount] = {kStamp4, kStamp8, kStamp16};

constexpr int kMaxGrid = 16;

// Corners in drawing order: TL, TR, BR, BL, with the offset of each from the
// cell's top-left pixel in grid units and the direction into the cell.
struct Corner {
    int gx, gy;  // 0 or 1
    int dirX, dirY;
    int horizontalPartner, verticalPartner;
};
constexpr Corner kCorners[4] = {
    {0, 0, +1, +1, 1, 3},
    {1, 0, -1, +1, 0, 2},
    {1, 1, -1, -1, 3, 1},
    {0, 1, +1, -1, 2, 0},
};

struct StampJob {
    uint8_t* canvas;
    const uint8_t* input;
    const int32_t* thirds;
    int64_t width;
    int64_t cellRows, cellColumns;
    int grid;
    int32_t threshold;
    // The stamp scaled by the gain: min(255, (s * gain) >> 8) per entry.
    int32_t value[kMaxGrid * kMaxGrid];
};

// Cell rows [r0, r1). A cell row leaves its bottom node row to the row
// below, which stores the same bytes there (the same nodes draw it with the
// same lengths), so no two cell rows store to one pixel row; the last cell
// row draws its bottom node row itself.
template <int Bpp>
void stampCellRows(const StampJob& job, int64_t r0, int64_t r1) {
    const int n = job.grid;
    const int64_t rowBytes = job.width * Bpp;
    for (int64_t r = r0; r < r1; ++r) {
        const int64_t y0 = r * n;
        const int bottomFirstRow = r == job.cellRows - 1 ? 0 : 1;
        for (int64_t c = 0; c < job.cellColumns; ++c) {
            const int64_t x0 = c * n;
            const uint8_t* colour[4];
            bool passes[4];
            for (int k = 0; k < 4; ++k) {
                colour[k] = job.input + (y0 + kCorners[k].gy * n) * rowBytes + (x0 + kCorners[k].gx * n) * Bpp;
                passes[k] = job.thirds[colour[k][0] + colour[k][1] + colour[k][2]] >= job.threshold;
            }
            for (int k = 0; k < 4; ++k) {
                if (!passes[k])
                    continue;
                const Corner& corner = kCorners[k];
                const int w = passes[corner.horizontalPartner] ? n / 2 : n;
                const int h = passes[corner.verticalPartner] ? n / 2 : n;
                const int32_t c0 = colour[k][0], c1 = colour[k][1], c2 = colour[k][2];
                const int64_t step = int64_t(corner.dirX) * Bpp;
                uint8_t* node = job.canvas + (y0 + corner.gy * n) * rowBytes + (x0 + corner.gx * n) * Bpp;
                for (int i = corner.gy ? bottomFirstRow : 0; i < h; ++i) {
                    uint8_t* p = node + corner.dirY * i * rowBytes;
                    const int32_t* values = job.value + i * n;
                    for (int j = 0; j < w; ++j, p += step) {
                        const int32_t v = values[j];
                        p[0] = uint8_t((c0 * v) >> 8);
                        p[1] = uint8_t((c1 * v) >> 8);
                        p[2] = uint8_t((c2 * v) >> 8);
                    }
                }
            }
        }
    }
}

template <int Bpp>
void stampLayer(const StampJob& job, bool parallel) {
    if (!parallel) {
        stampCellRows<Bpp>(job, 0, job.cellRows);
        return;
    }
    const int64_t rowsPerBlock = std::max<int64_t>(1, 16384 / (job.grid * job.width));
    parallelFor(job.cellRows, rowsPerBlock,
                [&](int64_t begin, int64_t end) { stampCellRows<Bpp>(job, begin, end); });
}

}  // namespace

const int32_t* circleStampOf(int layer) {
    return kCircleStamps[layer - 1];
}

void stampCircleLayer(SpheresObj* obj, int layer, int bytesPerPixel, const uint8_t* input, int32_t threshold,
                      int32_t gain) {
    const int64_t width = obj->head.videoInfo.frameWidth, height = obj->head.videoInfo.frameHeight;
    StampJob job;
    job.grid = circleGridOf(layer);
    job.cellRows = height / job.grid - 1;
    job.cellColumns = width / job.grid - 1;
    if (job.cellRows <= 0 || job.cellColumns <= 0)
        return;
    job.canvas = obj->fCanvas;
    job.input = input;
    job.thirds = obj->fThirdsTable;
    job.width = width;
    job.threshold = threshold;
    const int32_t* stamp = circleStampOf(layer);
    for (int e = 0; e < job.grid * job.grid; ++e)
        job.value[e] = std::min<int32_t>(255, (stamp[e] * gain) >> 8);
    // Layer 1 stays on the calling thread; the larger layers use every thread.
    const bool parallel = layer > 1;
    if (bytesPerPixel == 4)
        stampLayer<4>(job, parallel);
    else
        stampLayer<3>(job, parallel);
}
