// The frame in tiles of a strip of columns by a band of rows: each running
// thread stamps the pixels of the three circle layers that its tile's warp
// reads into small rings of rows of its own, a row ahead of the warp, so
// that the layers never go through frame-sized canvases in memory.
#pragma once

#include <cstdint>

#include "spheres/spheres_engine.h"

// The frame is cut into strips of kStripWidth columns and bands of rows.
// Every offset lies within 16 pixels (kWobbleReach). Output pixel (x, y)
// therefore samples canvas pixels in [x - 17, x + 16] x [y - 17, y + 16]; the
// extra pixel back is there because each rounded-down step may fall short by
// a fraction of a pixel. A strip's rings hold the strip's columns plus that
// reach on both sides. They hold kRingRows rows: the 34 rows that one output
// row reads, plus at most 17 rows of the cell row that was made last.
inline constexpr int kRingRowShift = 6;
inline constexpr int64_t kRingRows = int64_t(1) << kRingRowShift;
inline constexpr int64_t kStripWidth = 512;
inline constexpr int64_t kSampleReachAhead = kWobbleReach >> 16, kSampleReachBack = kSampleReachAhead + 1;
static_assert(kSampleReachAhead == 16 && kSampleReachBack + kSampleReachAhead + 17 <= kRingRows);

// One write of a cell's stamping plan: the pixel, the corner whose colour
// it takes, and the stamp entry.
struct StampWrite {
    int8_t a, b;  // column and row from the cell's top-left pixel, 0..N
    uint8_t corner;
    uint8_t entry;  // i * N + j in the stamp table
};

// A layer's plan: the writes of each combination of passing corners,
// [last cell row][last cell column][combination], ending at [c + 1].
struct PlanView {
    const int (*begin)[2][16 + 1];
    const StampWrite* writes;
};

inline constexpr int kMaxCircleGrid = 16;

// One layer's stamping for one frame.
struct StampJob {
    const uint8_t* input;
    const int32_t* thirds;
    int64_t width, height;
    int64_t cellRows, cellColumns;
    int grid;
    PlanView plan;
    int32_t threshold;
    // The stamp scaled by the gain: min(255, (s * gain) >> 8) per entry.
    int32_t value[kMaxCircleGrid * kMaxCircleGrid];
};
StampJob makeStampJob(SpheresObj* obj, int layer, const uint8_t* input, int32_t threshold, int32_t gain);

// Canvas rows [0, madeTo) of a layer, of which the last kRingRows are
// held, in columns [firstColumn, endColumn): pixel (x, y) at
// rows + ((y % kRingRows) * stride + x - firstColumn) * bytesPerPixel.
// Cell columns [cellBegin, cellEnd) are stamped into it.
struct CanvasRing {
    uint8_t* rows;
    int64_t stride;
    int64_t madeTo;
    int64_t firstColumn, endColumn;
    int64_t cellBegin, cellEnd;
};

// How many threads a frame that asks for `threads` runs on; never less than
// 1. Where the instance has fewer lanes of rings than that, it first tries to
// grow them to that many; where it cannot, the frame runs on the lanes it has.
int ringLanesFor(SpheresObj* obj, int threads);

// Pixels in a ring's row, and the ring's size in bytes (0 when it does not
// fit a size_t).
int64_t canvasRingStride(int64_t width);
size_t canvasRingBytes(int64_t width, int bytesPerPixel);

// Starts a ring whose rows begin at or above `firstRow` and hold canvas
// columns [firstColumn, lastColumn] at least.
void startCanvasRing(const StampJob& job, CanvasRing* ring, int64_t firstRow, int64_t firstColumn,
                     int64_t lastColumn);
// Makes canvas rows until `lastRow` is made: cleared, then stamped.
void makeCanvasRows(const StampJob& job, int bytesPerPixel, CanvasRing* ring, int64_t lastRow);

// A layer's canvas for the warp: a whole canvas, or a ring.
struct LayerCanvas {
    const uint8_t* canvas;
    int32_t rowMask;  // all ones, or kRingRows - 1
    int64_t stride;
    int64_t firstColumn;
};
// Pixel rows [y0, y1) and columns [x0, x1) (x0 a multiple of 32, x1 too or
// the frame width) of the three layers warped from their canvases and summed
// into fAccumulator, the fourth byte from the input; the pixels are also
// stored to `output` unless it is null.
void warpThreeLayerPixels(SpheresObj* obj, int bytesPerPixel, const uint8_t* input, uint8_t* output,
                          const LayerCanvas canvases[kLayerCount], int64_t y0, int64_t y1, int64_t x0, int64_t x1);

// One cell row of 4-byte pixels whose samples of all three layers lie inside
// the frame, with sides under 32768 pixels: layer k's samples start at
// (x[k], y[k]) in 16.16, columns counted from its canvas's first one, and
// move by (stepX[k], stepY[k]).
struct InsideCellRow {
    const uint8_t* canvas[kLayerCount];
    int32_t x[kLayerCount], y[kLayerCount], stepX[kLayerCount], stepY[kLayerCount];
    int32_t rowMask[kLayerCount], stride[kLayerCount];
};
// Sums the layers' samples with saturation, the fourth byte from `in`, into
// `dst` and, unless it is null, `out`: `count` pixels.
using InsideCellRowFn = void (*)(const InsideCellRow& row, uint8_t* dst, uint8_t* out, const uint8_t* in, int count);
// Four pixels at a time on any x86-64, and eight with AVX2 gathers; both
// give the same bytes.
void insideCellRowBaseline(const InsideCellRow& row, uint8_t* dst, uint8_t* out, const uint8_t* in, int count);
void insideCellRowWide(const InsideCellRow& row, uint8_t* dst, uint8_t* out, const uint8_t* in, int count);
// The form of the vector width chosen at load (platform/wide_vectors.h).
InsideCellRowFn insideCellRowFn();
