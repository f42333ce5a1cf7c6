// Mirrored-wedge rendering: every visited pixel rotates its offset from the
// fold centre by an angle taken from its own direction, folds the result
// into one quadrant, shifts and wraps it, and fetches that input pixel.
#include "warp/prism_render.h"

#include <cstring>

#include "platform/parallel_loop.h"
#include "warp/warp_common.h"

PrismFrameValues prismFrameValuesFor(const ParamSlot* p, int64_t width, int64_t height) {
    const float twiceWidth = float(width) + float(width);
    const float twiceHeight = float(height) + float(height);
    PrismFrameValues v;
    v.angleGain = int32_t(32.0f * p[kAngleMultiply].value) + 1;
    v.sourceShiftX = int64_t((p[kTranslateX].value - 0.5f) * twiceWidth);
    v.sourceShiftY = int64_t((p[kTranslateY].value - 0.5f) * twiceHeight);
    v.walkScale = int32_t(2304.0f * p[kMultiply].value) + 256;
    v.sineSkew = int32_t((p[kWeirdify].value - 0.5f) * 16384.0f);
    v.angleOffset = int32_t(98304.0f * p[kRotation].value);
    v.foldCentreX = int64_t((p[kPrismOffsetX].value - 0.5f) * twiceWidth) + (width >> 1);
    // The vertical fold centre moves by twice the width as well: the
    // effect's look at every "Offset Y" setting depends on it.
    v.foldCentreY = int64_t((p[kPrismOffsetY].value - 0.5f) * twiceWidth) + (height >> 1);
    v.parityShift = p[kSecondOffset].value > 0.5f;
    return v;
}

static int64_t rescaled(int64_t v, int32_t walkScale) {
    return (v * walkScale) >> 8;
}

PrismWalk planPrismWalk(int32_t walkScale, int64_t width, int64_t height, int64_t* rowStartY) {
    PrismWalk walk{0, 0, walkScale == 256};
    if (width <= 0 || height <= 0)
        return walk;
    if (walk.raster) {
        walk.visitsPerRow = width;
        walk.rowCount = height;
        return walk;
    }
    for (int64_t x = 0; x < width; x = rescaled(x, walkScale) + 1)
        ++walk.visitsPerRow;
    // y never shrinks, so once it reaches the height the current row is the
    // last; stopping the rescales there keeps y small.
    for (int64_t y = 0; y < height; ++y) {
        rowStartY[walk.rowCount++] = y;
        for (int64_t i = 0; i < walk.visitsPerRow && y < height; ++i) {
            const int64_t next = rescaled(y, walkScale);
            if (next == y)
                break;  // a fixed point stays put for the rest of the row
            y = next;
        }
    }
    return walk;
}

// The direction only picks the rotation, so each frame works the rotation
// out once for each of the 65536 directions.
void buildRotationTable(SinCosEntry* rotation, const SinCosEntry* sinCos, const PrismFrameValues& v) {
    parallelFor(kSinCosEntries, 8192, [&](int64_t begin, int64_t end) {
        for (int64_t a = begin; a < end; ++a) {
            const uint32_t t = ((uint32_t(a) * uint32_t(v.angleGain)) >> 1) + uint32_t(v.angleOffset);
            uint32_t k = 65535u - (t & 65535u);
            if (v.parityShift && (k & 1u))
                k = (k + 16384u) & 65535u;
            rotation[a].cos = sinCos[k].cos;
            rotation[a].sin = sinCos[(k + uint32_t(v.sineSkew)) & 65535u].sin;
        }
    });
}

namespace {

// What a visit reads, copied out of the job so that no store of the render
// can make the compiler reload it.
struct Visit {
    const uint16_t* angleTable;
    const SinCosEntry* rotationTable;
    int64_t width, height;
    PrismFrameValues v;
};

// The direction table's entry for the visit of (x, y).
inline const uint16_t* angleEntry(const Visit& f, int64_t x, int64_t y) {
    const int64_t row = (y + kAngleTableCentre) & (kAngleTableSide - 1);
    const int64_t column = (x + kAngleTableCentre) & (kAngleTableSide - 1);
    return f.angleTable + row * kAngleTableSide + column;
}

// Byte offset of the input pixel that a visit at (dx, dy) from the fold
// centre shows under its rotation.
template <int P>
inline int64_t rotatedSource(const Visit& f, SinCosEntry rotation, int64_t dx, int64_t dy) {
    const int64_t c = rotation.cos, s = rotation.sin;
    const int64_t u1 = ((c * dx) >> 16) - ((s * dy) >> 16);
    const int64_t u2 = ((s * dx) >> 16) + ((c * dy) >> 16);
    const int64_t sx = wrapIntoSide((u1 < 0 ? -u1 : u1) + f.v.sourceShiftX, f.width);
    const int64_t sy = wrapIntoSide((u2 < 0 ? -u2 : u2) + f.v.sourceShiftY, f.height);
    return (sy * f.width + sx) * P;
}

// The rotated pixels lie across many rows of the input, so their addresses
// are worked out a run ahead and requested before the run is copied.
constexpr int64_t kVisitRun = 32;

// A raster is rendered in tiles of kTileColumns by kTileRows (a block of
// rows), so that the input a tile fetches from, rotated but compact, stays
// in cache from row to row. A tile starts at a multiple of kTileColumns, so
// its direction entries never wrap around the table's side.
constexpr int64_t kTileColumns = 64;
constexpr int64_t kTileRows = 8;
static_assert(kAngleTableSide % kTileColumns == 0 && kAngleTableCentre % kTileColumns == 0);

// Renders `visits` visits of one row into out: a walk's row from x = 0, or
// a tile's row of a raster from its first column x.
template <int P, bool Raster>
void renderRun(const PrismRenderJob& job, int64_t visits, int64_t x, int64_t y, uint8_t* out) {
    const Visit f{job.angleTable, job.rotationTable, job.width, job.height, job.values};
    const uint8_t* const input = job.input;
    const int32_t walkScale = f.v.walkScale;
    const uint16_t* const tileAngles = angleEntry(f, x, y);  // a raster's run of entries
    int64_t offsets[kVisitRun];
    for (int64_t first = 0; first < visits; first += kVisitRun) {
        const int64_t count = visits - first < kVisitRun ? visits - first : kVisitRun;
        for (int64_t j = 0; j < count; ++j) {
            int64_t offset;
            if constexpr (Raster) {
                offset = rotatedSource<P>(f, f.rotationTable[tileAngles[first + j]], x - f.v.foldCentreX,
                                          y - f.v.foldCentreY);
                ++x;
            } else {
                offset = rotatedSource<P>(f, f.rotationTable[*angleEntry(f, x, y)], x - f.v.foldCentreX,
                                          y - f.v.foldCentreY);
                y = rescaled(y, walkScale);
                x = rescaled(x, walkScale) + 1;
            }
            __builtin_prefetch(input + offset);
            offsets[j] = offset;
        }
        for (int64_t j = 0; j < count; ++j)
            std::memcpy(out + (first + j) * P, input + offsets[j], P);
    }
}

template <int P, bool Raster>
void renderRows(const PrismRenderJob& job, const PrismWalk& walk, const int64_t* rowStartY, int64_t rowBegin,
                int64_t rowEnd) {
    if constexpr (Raster) {
        for (int64_t x = 0; x < walk.visitsPerRow; x += kTileColumns) {
            const int64_t count = walk.visitsPerRow - x < kTileColumns ? walk.visitsPerRow - x : kTileColumns;
            for (int64_t r = rowBegin; r < rowEnd; ++r)
                renderRun<P, true>(job, count, x, r, job.picture + (r * walk.visitsPerRow + x) * P);
        }
    } else {
        for (int64_t r = rowBegin; r < rowEnd; ++r)
            renderRun<P, false>(job, walk.visitsPerRow, 0, rowStartY[r], job.picture + r * walk.visitsPerRow * P);
    }
}

template <int P, bool Raster>
void renderCase(const PrismRenderJob& job, const PrismWalk& walk, const int64_t* rowStartY) {
    const int64_t rowsPerBlock = Raster ? kTileRows : 1 + 4096 / walk.visitsPerRow;
    parallelFor(walk.rowCount, rowsPerBlock, [&](int64_t begin, int64_t end) {
        renderRows<P, Raster>(job, walk, rowStartY, begin, end);
        if (job.copyTo) {
            const int64_t from = begin * walk.visitsPerRow * P, to = end * walk.visitsPerRow * P;
            std::memcpy(job.copyTo + from, job.picture + from, size_t(to - from));
        }
    });
}

}  // namespace

void renderMirrorPrisms(const PrismRenderJob& job, const PrismWalk& walk, const int64_t* rowStartY) {
    if (walk.rowCount <= 0 || walk.visitsPerRow <= 0)
        return;
    if (job.bytesPerPixel == 4)
        walk.raster ? renderCase<4, true>(job, walk, rowStartY) : renderCase<4, false>(job, walk, rowStartY);
    else if (job.bytesPerPixel == 3)
        walk.raster ? renderCase<3, true>(job, walk, rowStartY) : renderCase<3, false>(job, walk, rowStartY);
}
