// The frame in bands of rows: each running thread stamps the rows of the
// three circle layers that its band's warp reads into small rings of rows of
// its own, a little ahead of the warp, so that the layers never go through
// frame-sized canvases in memory.
#pragma once

#include <cstdint>

#include "spheres/spheres_engine.h"

// Canvas rows a ring holds: a warp row reads rows at most 17 above and 16
// below itself, and the stamping runs at most one cell row (17 rows) ahead.
inline constexpr int kRingRowShift = 7;
inline constexpr int64_t kRingRows = int64_t(1) << kRingRowShift;
// Offsets the rings allow: up to 16 pixels either way, as drawn.
inline constexpr int32_t kRingOffsetLimit = 16 * 65536;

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
    uint8_t* canvas;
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
StampJob makeStampJob(SpheresObj* obj, int layer, uint8_t* canvas, const uint8_t* input, int32_t threshold,
                      int32_t gain);

// Canvas rows [0, madeTo) of a layer, of which the last kRingRows are held:
// row y at rows + (y % kRingRows) * width * bytesPerPixel.
struct CanvasRing {
    uint8_t* rows;
    int64_t madeTo;
};

// Size of one ring in bytes; 0 when it does not fit a size_t.
size_t canvasRingBytes(int64_t width, int bytesPerPixel);

// Starts a ring so that the next rows it makes begin at or above `firstRow`.
void startCanvasRing(const StampJob& job, CanvasRing* ring, int64_t firstRow);
// Makes canvas rows until `lastRow` is made: cleared, then stamped.
void makeCanvasRows(const StampJob& job, int bytesPerPixel, CanvasRing* ring, int64_t lastRow);

// Canvas rows [first, last] that warp cell row i reads through a grid,
// found from the corners of its cells.
struct RowSpan {
    int64_t first, last;
};
RowSpan warpSampleRows(const WobbleNode* grid, int64_t cellRow, int64_t height);

// A layer's canvas for the warp: a whole canvas (rowMask all ones) or a ring
// (rowMask kRingRows - 1).
struct LayerCanvas {
    const uint8_t* canvas;
    int32_t rowMask;
};
// Pixel rows [y0, y1) of the three layers warped from their canvases and
// summed into fAccumulator, the fourth byte from the input; the rows are
// also stored to `output` unless it is null.
void warpThreeLayerRows(SpheresObj* obj, int bytesPerPixel, const uint8_t* input, uint8_t* output,
                        const LayerCanvas canvases[kLayerCount], int64_t y0, int64_t y1);
