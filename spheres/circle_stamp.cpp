// Circle stamping: every grid node bright enough draws a ring quadrant into
// each cell it is a corner of, half way only toward a partner that draws too.
#include <algorithm>
#include <cstring>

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
    int64_t width, height;
    int64_t cellRows, cellColumns;
    int grid;
    int32_t threshold;
    // The stamp scaled by the gain: min(255, (s * gain) >> 8) per entry.
    int32_t value[kMaxGrid * kMaxGrid];
};

StampJob makeStampJob(SpheresObj* obj, int layer, const uint8_t* input, int32_t threshold, int32_t gain) {
    StampJob job;
    job.width = obj->head.videoInfo.frameWidth;
    job.height = obj->head.videoInfo.frameHeight;
    job.grid = circleGridOf(layer);
    job.cellRows = std::max<int64_t>(0, job.height / job.grid - 1);
    job.cellColumns = std::max<int64_t>(0, job.width / job.grid - 1);
    if (job.cellColumns == 0)
        job.cellRows = 0;
    job.canvas = obj->fCanvas;
    job.input = input;
    job.thirds = obj->fThirdsTable;
    job.threshold = threshold;
    const int32_t* stamp = circleStampOf(layer);
    for (int e = 0; e < job.grid * job.grid; ++e)
        job.value[e] = std::min<int32_t>(255, (stamp[e] * gain) >> 8);
    return job;
}

// A node's colour with one 16-bit lane per channel, so that one multiply
// scales all three: no lane product exceeds 255 x 255.
inline uint64_t colourLanes(const uint8_t* pixel) {
    return uint64_t(pixel[0]) | uint64_t(pixel[1]) << 16 | uint64_t(pixel[2]) << 32;
}

// Bytes 0 to 2 of (channel x v) >> 8.
inline uint32_t scaledPixel(uint64_t lanes, int32_t v) {
    const uint64_t p = lanes * uint64_t(v);
    return uint32_t(((p >> 8) & 0xFFu) | ((p >> 16) & 0xFF00u) | ((p >> 24) & 0xFF0000u));
}

// Writes one row of a block: the corner's colour scaled by each value.
template <int Bpp>
inline void stampRun(uint8_t* p, int64_t step, const int32_t* values, int count, uint64_t lanes) {
    for (int j = 0; j < count; ++j, p += step) {
        const uint32_t scaled = scaledPixel(lanes, values[j]);
        if constexpr (Bpp == 4) {
            // The fourth byte keeps what it holds.
            uint32_t pixel;
            std::memcpy(&pixel, p, 4);
            pixel = (pixel & 0xFF000000u) | scaled;
            std::memcpy(p, &pixel, 4);
        } else {
            p[0] = uint8_t(scaled);
            p[1] = uint8_t(scaled >> 8);
            p[2] = uint8_t(scaled >> 16);
        }
    }
}

struct GridNode {
    uint64_t lanes;
    bool passes;
};

// Cell rows [r0, r1). A cell row leaves its bottom node row to the row
// below, which stores the same bytes there (the same nodes draw it with the
// same lengths), so no two cell rows store to one pixel row; the last cell
// row draws its bottom node row itself. With `clear`, each cell row first
// zeroes the pixel rows it owns: its own N rows, and for the last one every
// row to the bottom of the frame.
template <int Bpp>
void stampCellRows(const StampJob& job, int64_t r0, int64_t r1, bool clear) {
    // Locals: the pixel stores could otherwise alias the job's fields.
    uint8_t* const canvas = job.canvas;
    const uint8_t* const input = job.input;
    const int32_t* const thirds = job.thirds;
    const int n = job.grid;
    const int64_t rowBytes = job.width * Bpp, lastRow = job.cellRows - 1, columns = job.cellColumns;
    const int32_t threshold = job.threshold;
    auto nodeAt = [&](int64_t x, int64_t y) {
        const uint8_t* p = input + y * rowBytes + x * Bpp;
        return GridNode{colourLanes(p), thirds[p[0] + p[1] + p[2]] >= threshold};
    };
    for (int64_t r = r0; r < r1; ++r) {
        const int64_t y0 = r * n;
        if (clear) {
            const int64_t yEnd = r == lastRow ? job.height : y0 + n;
            std::memset(canvas + y0 * rowBytes, 0, size_t((yEnd - y0) * rowBytes));
        }
        const int bottomFirstRow = r == lastRow ? 0 : 1;
        // Corners in drawing order TL, TR, BR, BL; the right-hand ones become
        // the next cell's left-hand ones.
        GridNode corners[4];
        corners[0] = nodeAt(0, y0);
        corners[3] = nodeAt(0, y0 + n);
        for (int64_t c = 0; c < columns; ++c) {
            const int64_t x0 = c * n;
            corners[1] = nodeAt(x0 + n, y0);
            corners[2] = nodeAt(x0 + n, y0 + n);
            for (int k = 0; k < 4; ++k) {
                if (!corners[k].passes)
                    continue;
                const Corner& corner = kCorners[k];
                const int w = corners[corner.horizontalPartner].passes ? n / 2 : n;
                const int h = corners[corner.verticalPartner].passes ? n / 2 : n;
                uint8_t* node = canvas + (y0 + corner.gy * n) * rowBytes + (x0 + corner.gx * n) * Bpp;
                for (int i = corner.gy ? bottomFirstRow : 0; i < h; ++i)
                    stampRun<Bpp>(node + corner.dirY * i * rowBytes, corner.dirX * Bpp, job.value + i * n, w,
                                  corners[k].lanes);
            }
            corners[0] = corners[1];
            corners[3] = corners[2];
        }
    }
}

void stampRows(const StampJob& job, int bytesPerPixel, int64_t r0, int64_t r1, bool clear) {
    if (bytesPerPixel == 4)
        stampCellRows<4>(job, r0, r1, clear);
    else
        stampCellRows<3>(job, r0, r1, clear);
}

// Layers 2 and 3 use every thread.
void stampInParallel(const StampJob& job, int bytesPerPixel, bool clear) {
    const int64_t rowsPerBlock = std::max<int64_t>(1, 16384 / (job.grid * job.width));
    parallelFor(job.cellRows, rowsPerBlock,
                [&](int64_t begin, int64_t end) { stampRows(job, bytesPerPixel, begin, end, clear); });
}

}  // namespace

const int32_t* circleStampOf(int layer) {
    return kCircleStamps[layer - 1];
}

void stampCircleLayer(SpheresObj* obj, int layer, int bytesPerPixel, const uint8_t* input, int32_t threshold,
                      int32_t gain) {
    const StampJob job = makeStampJob(obj, layer, input, threshold, gain);
    if (layer == 1)
        stampRows(job, bytesPerPixel, 0, job.cellRows, false);
    else
        stampInParallel(job, bytesPerPixel, false);
}

int64_t circleCellRows(SpheresObj* obj, int layer) {
    return makeStampJob(obj, layer, nullptr, 0, 0).cellRows;
}

void clearAndStampCellRows(SpheresObj* obj, int layer, int bytesPerPixel, const uint8_t* input, int32_t threshold,
                           int32_t gain, int64_t r0, int64_t r1) {
    stampRows(makeStampJob(obj, layer, input, threshold, gain), bytesPerPixel, r0, r1, true);
}

void clearAndStampCircleLayer(SpheresObj* obj, int layer, int bytesPerPixel, const uint8_t* input,
                              int32_t threshold, int32_t gain) {
    const StampJob job = makeStampJob(obj, layer, input, threshold, gain);
    if (job.cellRows == 0)
        std::memset(obj->fCanvas, 0, size_t(job.width) * size_t(job.height) * size_t(bytesPerPixel));
    else
        stampInParallel(job, bytesPerPixel, true);
}
