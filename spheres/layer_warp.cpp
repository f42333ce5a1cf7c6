// The layer warp: the frame is cut into 32 x 32 cells whose corners are the
// offset grid's nodes moved by their offsets; every pixel takes the canvas
// pixel at the position interpolated between the moved corners.
//
// Positions are 16.16 values held in 64 bits, so frames wider or higher than
// 32767 pixels do not wrap; below that the results equal 32-bit arithmetic.
#include <algorithm>
#include <cstring>

#include "spheres/spheres_bands.h"
#include "spheres/spheres_engine.h"
#include "spheres/warp_samples.h"

namespace {

struct Point {
    int64_t x, y;
};

// A layer's canvas and the grid it is carried through.
// The canvas is a whole one or a ring of rows: sample (sx, sy) is pixel
// (sy & rowMask) * stride + sx - firstColumn.
struct WarpSource {
    const uint8_t* canvas;
    const WobbleNode* grid;
    int32_t rowMask;
    int64_t stride, firstColumn;
};

struct WarpJob {
    uint8_t* accumulator;
    uint8_t* output;  // also receives each finished row, when not null
    const uint8_t* input;
    WarpSource sources[kLayerCount];
    int64_t width, height;
    // Cell columns [columnBegin, columnEnd), pixels before xEnd.
    int64_t columnBegin, columnEnd, xEnd;
    // The clamp keeps samples off the border pixels: [1, W - 2]; a side
    // under 3 pixels samples index 0.
    int64_t maxX, maxY;
    bool sidesUnder32768;
};

inline Point movedCorner(const WobbleNode& node, int64_t x, int64_t y) {
    return Point{(x << 16) + node.dx, (y << 16) + node.dy};
}

// Sixteen bytes at a time for the combining pass.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 load16(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void store16(uint8_t* p, Bytes16 v) {
    std::memcpy(p, &v, 16);
}

inline Bytes16 saturatingAdd(Bytes16 a, Bytes16 b) {
    const Bytes16 sum = a + b;
    return sum | Bytes16(sum < a);  // a lane that wrapped becomes 255
}

// Mask of the fourth byte of four 4-byte pixels.
constexpr Bytes16 kFourthBytes = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// Sums `count` gathered canvas pixels of the three layers with saturation
// (sums of bytes saturated at 255 do not depend on their order), the fourth
// byte from the input pixel at the same place, into the accumulator, and
// into `out` too unless it is null.
template <int Bpp>
void combinePixels(uint8_t* dst, uint8_t* out, const uint8_t (*samples)[32 * Bpp], const uint8_t* in, int64_t count) {
    const int64_t bytes = count * Bpp;
    int64_t b = 0;
    for (; b + 16 <= bytes; b += 16) {
        Bytes16 r = saturatingAdd(saturatingAdd(load16(samples[0] + b), load16(samples[1] + b)), load16(samples[2] + b));
        if constexpr (Bpp == 4)
            r = (r & ~kFourthBytes) | (load16(in + b) & kFourthBytes);
        store16(dst + b, r);
        if (out)
            store16(out + b, r);
    }
    for (; b < bytes; ++b) {
        uint8_t r = uint8_t(std::min(255, samples[0][b] + samples[1][b] + samples[2][b]));
        if (Bpp == 4 && b % 4 == 3)
            r = in[b];
        dst[b] = r;
        if (out)
            out[b] = r;
    }
}

// Fetches `count` canvas pixels along the line from q in steps of `step`.
// Without Clamp the caller has checked that every sample is inside.
template <int Bpp, bool Clamp>
void gatherPixels(uint8_t* samples, const WarpSource& source, int64_t maxX, int64_t maxY, Point q, Point step,
                  int64_t count) {
    const uint8_t* const canvas = source.canvas;
    const int64_t rowMask = source.rowMask, stride = source.stride, firstColumn = source.firstColumn;
    for (int64_t u = 0; u < count; ++u, q.x += step.x, q.y += step.y) {
        int64_t sx = q.x >> 16, sy = q.y >> 16;
        if constexpr (Clamp) {
            sx = clampSample(sx, maxX);
            sy = clampSample(sy, maxY);
        }
        std::memcpy(samples + u * Bpp, canvas + ((sy & rowMask) * stride + sx - firstColumn) * Bpp, Bpp);
    }
}

// gatherPixels for a line inside the frame, four samples at a time: the
// positions fit 32 bits and the source index sy * stride + sx comes from one
// multiply-add of 16-bit lanes, so sides must stay under 32768 pixels.
template <int Bpp>
void gatherInsidePixels(uint8_t* samples, const WarpSource& source, Point q, Point step, int64_t count) {
    // Whole pixels off the position leave its fraction alone.
    q.x -= source.firstColumn << 16;
    const uint8_t* const canvas = source.canvas;
    const int64_t stride = source.stride;
    const int32_t rowMask = source.rowMask;
    int64_t u = 0;
    if (count >= 4) {
        __m128i qx = _mm_setr_epi32(int32_t(q.x), int32_t(q.x + step.x), int32_t(q.x + 2 * step.x),
                                    int32_t(q.x + 3 * step.x));
        __m128i qy = _mm_setr_epi32(int32_t(q.y), int32_t(q.y + step.y), int32_t(q.y + 2 * step.y),
                                    int32_t(q.y + 3 * step.y));
        const __m128i stepX = _mm_set1_epi32(int32_t(4 * step.x)), stepY = _mm_set1_epi32(int32_t(4 * step.y));
        const __m128i weights = _mm_set1_epi32(int32_t(1 | stride << 16));  // sx x 1 + sy x stride
        const __m128i mask = _mm_set1_epi32(rowMask);
        alignas(16) int32_t index[4];
        for (; u + 4 <= count; u += 4) {
            _mm_store_si128(reinterpret_cast<__m128i*>(index), sampleIndex(qx, qy, mask, weights));
            for (int k = 0; k < 4; ++k)
                std::memcpy(samples + (u + k) * Bpp, canvas + int64_t(index[k]) * Bpp, Bpp);
            qx = _mm_add_epi32(qx, stepX);
            qy = _mm_add_epi32(qy, stepY);
        }
    }
    for (; u < count; ++u) {
        const int64_t sx = (q.x + u * step.x) >> 16, sy = ((q.y + u * step.y) >> 16) & rowMask;
        std::memcpy(samples + u * Bpp, canvas + (sy * stride + sx) * Bpp, Bpp);
    }
}

// Whether every sample of a line of `count` positions lies in [1, high]:
// positions move linearly, so the ends bound them.
inline bool lineInside(int64_t first, int64_t step, int64_t count, int64_t high) {
    const int64_t last = first + (count - 1) * step;
    return (std::min(first, last) >> 16) >= 1 && (std::max(first, last) >> 16) <= high;
}

// Row t of warp cell (i, c) of one layer: it starts at the edge points the
// cell's rounded edge steps reach after t rows, which is what stepping row
// by row through the cell gives; so rows can be done in any order.
struct CellRowLine {
    Point start, step;
};

inline CellRowLine cellRowLine(const WarpSource& source, int64_t y, int64_t c) {
    const int64_t i = y >> kWarpCellShift, t = y & 31, x0 = c << kWarpCellShift;
    const WobbleNode* top = source.grid + (i & 31) * kWobbleGridSide;
    const WobbleNode* bottom = source.grid + ((i + 1) & 31) * kWobbleGridSide;
    const int64_t left = c & 31, right = (c + 1) & 31;
    const Point p00 = movedCorner(top[left], x0, i * 32);
    const Point p01 = movedCorner(top[right], x0 + 32, i * 32);
    const Point p10 = movedCorner(bottom[left], x0, i * 32 + 32);
    const Point p11 = movedCorner(bottom[right], x0 + 32, i * 32 + 32);
    const Point l{p00.x + t * ((p10.x - p00.x) >> 5), p00.y + t * ((p10.y - p00.y) >> 5)};
    const Point r{p01.x + t * ((p11.x - p01.x) >> 5), p01.y + t * ((p11.y - p01.y) >> 5)};
    return CellRowLine{l, Point{(r.x - l.x) >> 5, (r.y - l.y) >> 5}};
}

inline bool lineInsideFrame(const WarpJob& job, const CellRowLine& line, int64_t count) {
    return lineInside(line.start.x, line.step.x, count, job.maxX) &&
           lineInside(line.start.y, line.step.y, count, job.maxY);
}

// One layer's samples of a cell row into `to`.
template <int Bpp>
void gatherCellRow(const WarpJob& job, const WarpSource& source, const CellRowLine& line, int64_t count,
                   uint8_t* to) {
    if (lineInsideFrame(job, line, count)) {
        if (job.sidesUnder32768)
            gatherInsidePixels<Bpp>(to, source, line.start, line.step, count);
        else
            gatherPixels<Bpp, false>(to, source, job.maxX, job.maxY, line.start, line.step, count);
    } else {
        gatherPixels<Bpp, true>(to, source, job.maxX, job.maxY, line.start, line.step, count);
    }
}

// The three layers' cell row through the fused form when every sample lies
// inside; false leaves it to the gather and combine.
inline bool warpInsideCellRow(const WarpJob& job, const CellRowLine* lines, int64_t count, InsideCellRowFn fn,
                              uint8_t* dst, uint8_t* out, const uint8_t* in) {
    if (!job.sidesUnder32768)
        return false;
    InsideCellRow row;
    for (int k = 0; k < kLayerCount; ++k) {
        if (!lineInsideFrame(job, lines[k], count))
            return false;
        const WarpSource& source = job.sources[k];
        row.canvas[k] = source.canvas;
        // Whole pixels off the position leave its fraction alone.
        row.x[k] = int32_t(lines[k].start.x - (source.firstColumn << 16));
        row.y[k] = int32_t(lines[k].start.y);
        row.stepX[k] = int32_t(lines[k].step.x);
        row.stepY[k] = int32_t(lines[k].step.y);
        row.rowMask[k] = source.rowMask;
        row.stride[k] = int32_t(source.stride);
    }
    fn(row, dst, out, in, int(count));
    return true;
}

// Pixel rows [y0, y1).
template <int Bpp>
void warpRows(const WarpJob& job, int64_t y0, int64_t y1) {
    constexpr bool kFused = Bpp == 4;
    const InsideCellRowFn fused = kFused ? insideCellRowFn() : nullptr;
    alignas(16) uint8_t samples[kLayerCount][32 * Bpp];
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t rowOffset = y * job.width * Bpp;
        for (int64_t c = job.columnBegin; c < job.columnEnd; ++c) {
            const int64_t x0 = c << kWarpCellShift;
            const int64_t count = std::min<int64_t>(32, job.xEnd - x0);
            if (count <= 0)
                break;
            const int64_t offset = rowOffset + x0 * Bpp;
            uint8_t* const dst = job.accumulator + offset;
            uint8_t* const out = job.output ? job.output + offset : nullptr;
            CellRowLine lines[kLayerCount];
            for (int k = 0; k < kLayerCount; ++k)
                lines[k] = cellRowLine(job.sources[k], y, c);
            if constexpr (kFused) {
                if (warpInsideCellRow(job, lines, count, fused, dst, out, job.input + offset))
                    continue;
            }
            for (int k = 0; k < kLayerCount; ++k)
                gatherCellRow<Bpp>(job, job.sources[k], lines[k], count, samples[k]);
            combinePixels<Bpp>(dst, out, samples, job.input + offset, count);
        }
    }
}

}  // namespace

void warpThreeLayerPixels(SpheresObj* obj, int bytesPerPixel, const uint8_t* input, uint8_t* output,
                          const LayerCanvas canvases[kLayerCount], int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
    WarpJob job;
    job.accumulator = obj->fAccumulator;
    job.output = output;
    job.input = input;
    for (int k = 0; k < kLayerCount; ++k)
        job.sources[k] = WarpSource{canvases[k].canvas, obj->wobbleFields[k].fCurrent, canvases[k].rowMask,
                                    canvases[k].stride, canvases[k].firstColumn};
    job.width = obj->head.videoInfo.frameWidth;
    job.height = obj->head.videoInfo.frameHeight;
    job.columnBegin = x0 >> kWarpCellShift;
    job.columnEnd = (x1 + 31) >> kWarpCellShift;
    job.xEnd = x1;
    job.maxX = std::max<int64_t>(job.width - 2, 0);
    job.maxY = std::max<int64_t>(job.height - 2, 0);
    job.sidesUnder32768 = job.width < 32768 && job.height < 32768;
    if (bytesPerPixel == 4)
        warpRows<4>(job, y0, y1);
    else
        warpRows<3>(job, y0, y1);
}
