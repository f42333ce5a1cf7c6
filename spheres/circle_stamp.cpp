// Circle stamping: every grid node bright enough draws a ring quadrant into
// each cell it is a corner of, half way only toward a partner that draws too.
#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "spheres/spheres_bands.h"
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

// What a cell draws depends only on which of its corners pass: the blocks
// of the passing corners, drawn in order, leave each pixel of the cell's
// closed square with the entry of the last block that covered it. A plan
// lists those final (pixel, corner, entry) writes for each of the 16
// combinations, row by row, leaving out entries of 0 (the canvas is clear),
// the bottom node row except in the last cell row and the right node column
// except in the last cell column: the neighbouring cell stores the same bytes
// there (the same nodes draw it with the same lengths, in the same order).
template <int N>
struct StampPlan {
    static constexpr int kMaxWrites = 4 * 16 * (N + 1) * (N + 1);
    // [last cell row][last cell column][combination], ends at [c + 1]
    int begin[2][2][16 + 1];
    StampWrite writes[kMaxWrites];
};

template <int N>
constexpr StampPlan<N> makeStampPlan(const int32_t* table) {
    StampPlan<N> plan{};
    int next = 0;
    for (int lastRow = 0; lastRow < 2; ++lastRow)
        for (int lastColumn = 0; lastColumn < 2; ++lastColumn) {
            for (int combination = 0; combination < 16; ++combination) {
                plan.begin[lastRow][lastColumn][combination] = next;
                int writer[(N + 1) * (N + 1)] = {};
                int entry[(N + 1) * (N + 1)] = {};
                for (int& w : writer)
                    w = -1;
                for (int k = 0; k < 4; ++k) {
                    const Corner& corner = kCorners[k];
                    if (!(combination >> k & 1))
                        continue;
                    const int w = combination >> corner.horizontalPartner & 1 ? N / 2 : N;
                    const int h = combination >> corner.verticalPartner & 1 ? N / 2 : N;
                    for (int i = corner.gy && !lastRow ? 1 : 0; i < h; ++i)
                        for (int j = corner.gx && !lastColumn ? 1 : 0; j < w; ++j) {
                            const int cell =
                                (corner.gy * N + corner.dirY * i) * (N + 1) + corner.gx * N + corner.dirX * j;
                            writer[cell] = k;
                            entry[cell] = i * N + j;
                        }
                }
                for (int cell = 0; cell < (N + 1) * (N + 1); ++cell)
                    if (writer[cell] >= 0 && table[entry[cell]] != 0)
                        plan.writes[next++] = StampWrite{int8_t(cell % (N + 1)), int8_t(cell / (N + 1)),
                                                         uint8_t(writer[cell]), uint8_t(entry[cell])};
            }
            plan.begin[lastRow][lastColumn][16] = next;
        }
    return plan;
}

constexpr StampPlan<4> kPlan4 = makeStampPlan<4>(kStamp4);
constexpr StampPlan<8> kPlan8 = makeStampPlan<8>(kStamp8);
constexpr StampPlan<16> kPlan16 = makeStampPlan<16>(kStamp16);

template <int N>
constexpr PlanView viewOf(const StampPlan<N>& plan) {
    return PlanView{plan.begin, plan.writes};
}

constexpr PlanView kPlans[kLayerCount] = {viewOf(kPlan4), viewOf(kPlan8), viewOf(kPlan16)};

// A node's colour with one 24-bit lane per channel, so that one multiply
// scales all three: no lane product exceeds 255 x 255.
inline uint64_t colourLanes(const uint8_t* pixel) {
    return uint64_t(pixel[0]) | uint64_t(pixel[1]) << 24 | uint64_t(pixel[2]) << 48;
}

// Bytes 0 to 2 of (channel x v) >> 8: the high byte of each lane product
// (bits 8, 32 and 56) is moved to bits 40, 48 and 56 by one more multiply,
// whose other terms land in bits 8 to 39 or beyond bit 63.
inline uint32_t scaledPixel(uint64_t lanes, int32_t v) {
    constexpr uint64_t kHighBytes = 0xFF00u | uint64_t(0xFF00u) << 24 | uint64_t(0xFF00u) << 48;
    constexpr uint64_t kGather = uint64_t(1) << 32 | uint64_t(1) << 16 | 1u;
    return uint32_t(((lanes * uint64_t(v)) & kHighBytes) * kGather >> 40);
}

struct GridNode {
    uint64_t lanes;
    bool passes;
};

// Cell columns [c0, c1) of cell row r, drawn into the cleared pixel rows
// rows[0..N] whose first pixel is canvas column `firstColumn`. A cell row
// leaves its bottom node row to the row below, which stores the same bytes
// there (the same nodes draw it with the same lengths), so no two cell rows
// store to one pixel row; the last cell row draws its bottom node row
// itself. The fourth byte is stored as 0, as the clear left it.
template <int Bpp>
void stampCellRow(const StampJob& job, int64_t r, uint8_t* const* rows, int64_t c0, int64_t c1,
                  int64_t firstColumn) {
    // Locals: the pixel stores could otherwise alias the job's fields.
    const uint8_t* const input = job.input;
    const int32_t* const thirds = job.thirds;
    const int n = job.grid;
    const int64_t rowBytes = job.width * Bpp, columns = job.cellColumns;
    const int32_t threshold = job.threshold;
    const int32_t* const values = job.value;
    const StampWrite* const writes = job.plan.writes;
    auto nodeAt = [&](int64_t x, int64_t y) {
        const uint8_t* p = input + y * rowBytes + x * Bpp;
        return GridNode{colourLanes(p), thirds[p[0] + p[1] + p[2]] >= threshold};
    };
    const int64_t y0 = r * n;
    // Corners in drawing order TL, TR, BR, BL; the right-hand ones become
    // the next cell's left-hand ones.
    GridNode corners[4];
    corners[0] = nodeAt(c0 * n, y0);
    corners[3] = nodeAt(c0 * n, y0 + n);
    const int(*begins)[16 + 1] = job.plan.begin[r == job.cellRows - 1 ? 1 : 0];
    for (int64_t c = c0; c < c1; ++c) {
        const int64_t x0 = c * n;
        const int64_t cellOffset = (x0 - firstColumn) * Bpp;
        corners[1] = nodeAt(x0 + n, y0);
        corners[2] = nodeAt(x0 + n, y0 + n);
        const int combination =
            corners[0].passes | corners[1].passes << 1 | corners[2].passes << 2 | corners[3].passes << 3;
        const int* begin = begins[c == columns - 1 ? 1 : 0];
        const StampWrite* end = writes + begin[combination + 1];
        for (const StampWrite* w = writes + begin[combination]; w < end; ++w) {
            uint8_t* p = rows[w->b] + cellOffset + w->a * Bpp;
            const uint32_t scaled = scaledPixel(corners[w->corner].lanes, values[w->entry]);
            if constexpr (Bpp == 4) {
                std::memcpy(p, &scaled, 4);
            } else {
                p[0] = uint8_t(scaled);
                p[1] = uint8_t(scaled >> 8);
                p[2] = uint8_t(scaled >> 16);
            }
        }
        corners[0] = corners[1];
        corners[3] = corners[2];
    }
}

// Rows [0, end) of the canvas are those the cells draw: cell row r owns
// rows r * N to r * N + N - 1, the last one also its bottom node row; the
// rows below are never drawn.
int64_t drawnRowsEnd(const StampJob& job) {
    return job.cellRows > 0 ? job.cellRows * job.grid + 1 : 0;
}

template <int Bpp>
void makeRingRows(const StampJob& job, CanvasRing* ring, int64_t lastRow) {
    const int64_t drawnEnd = drawnRowsEnd(job), rowBytes = ring->stride * Bpp;
    const size_t clearBytes = size_t((ring->endColumn - ring->firstColumn) * Bpp);
    const int n = job.grid;
    auto rowAt = [&](int64_t y) { return ring->rows + (y & (kRingRows - 1)) * rowBytes; };
    lastRow = std::min(lastRow, job.height - 1);
    while (ring->madeTo <= lastRow) {
        const int64_t y0 = ring->madeTo;
        if (y0 >= drawnEnd) {
            std::memset(rowAt(y0), 0, clearBytes);
            ring->madeTo = y0 + 1;
            continue;
        }
        const int64_t r = y0 / n;
        const int owned = r == job.cellRows - 1 ? n + 1 : n;
        uint8_t* rows[kMaxCircleGrid + 1];
        for (int b = 0; b <= n; ++b) {
            rows[b] = rowAt(y0 + b);
            if (b < owned)
                std::memset(rows[b], 0, clearBytes);
        }
        stampCellRow<Bpp>(job, r, rows, ring->cellBegin, ring->cellEnd, ring->firstColumn);
        ring->madeTo = y0 + owned;
    }
}

}  // namespace

StampJob makeStampJob(SpheresObj* obj, int layer, const uint8_t* input, int32_t threshold, int32_t gain) {
    StampJob job;
    job.width = obj->head.videoInfo.frameWidth;
    job.height = obj->head.videoInfo.frameHeight;
    job.grid = circleGridOf(layer);
    job.plan = kPlans[layer - 1];
    job.cellRows = std::max<int64_t>(0, job.height / job.grid - 1);
    job.cellColumns = std::max<int64_t>(0, job.width / job.grid - 1);
    if (job.cellColumns == 0)
        job.cellRows = 0;
    job.input = input;
    job.thirds = obj->fThirdsTable;
    job.threshold = threshold;
    const int32_t* stamp = circleStampOf(layer);
    for (int e = 0; e < job.grid * job.grid; ++e)
        job.value[e] = std::min<int32_t>(255, (stamp[e] * gain) >> 8);
    return job;
}

const int32_t* circleStampOf(int layer) {
    return kCircleStamps[layer - 1];
}

int64_t canvasRingStride(int64_t width) {
    // A strip's columns, the 33 its warp reaches beyond them, and up to two
    // cell widths more where its first and last cells begin and end.
    return std::min<int64_t>(width, kStripWidth + 80);
}

size_t canvasRingBytes(int64_t width, int bytesPerPixel) {
    size_t bytes;
    return checkedSize(size_t(canvasRingStride(width)), size_t(bytesPerPixel), size_t(kRingRows), &bytes) ? bytes : 0;
}

// Rows and columns start where the cell row or column that draws them
// starts; rows and columns past those the cells draw are blank.
void startCanvasRing(const StampJob& job, CanvasRing* ring, int64_t firstRow, int64_t firstColumn,
                     int64_t lastColumn) {
    const int n = job.grid;
    firstRow = std::max<int64_t>(0, firstRow);
    ring->madeTo = firstRow < drawnRowsEnd(job) ? std::min(firstRow / n, job.cellRows - 1) * n : firstRow;
    const int64_t drawnColumnsEnd = job.cellRows > 0 ? job.cellColumns * n + 1 : 0;
    if (firstColumn < drawnColumnsEnd) {
        ring->cellBegin = std::min(firstColumn / n, job.cellColumns - 1);
        ring->cellEnd = std::max(ring->cellBegin + 1, std::min(job.cellColumns, lastColumn / n + 1));
        ring->firstColumn = ring->cellBegin * n;
        const int64_t lastDrawn = ring->cellEnd * n - (ring->cellEnd == job.cellColumns ? 0 : 1);
        ring->endColumn = std::max(lastColumn, lastDrawn) + 1;
    } else {
        ring->cellBegin = ring->cellEnd = 0;
        ring->firstColumn = firstColumn;
        ring->endColumn = lastColumn + 1;
    }
}

void makeCanvasRows(const StampJob& job, int bytesPerPixel, CanvasRing* ring, int64_t lastRow) {
    if (bytesPerPixel == 4)
        makeRingRows<4>(job, ring, lastRow);
    else
        makeRingRows<3>(job, ring, lastRow);
}
