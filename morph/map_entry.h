// Storing map source points, and the row loop every map builder runs.
#pragma once

#include <cmath>

#include "morph/morph_engine.h"
#include "platform/parallel_loop.h"

// Wrapping by whole sizes in constant time. fmod is exact, and every step of
// a loop that adds or subtracts the size (a multiple of 0.25) is exact until
// an addition that crosses zero, which is repeated here; so each function
// gives the loop's result bit for bit, however far the value has drifted.

// while (v < 0) v += size;
inline double addSizeWhileNegative(double v, double size) {
    if (!(v < 0.0))
        return v;
    const double r = std::fmod(v, size);  // in (-size, 0]
    return r < 0.0 ? r + size : 0.0;
}

// while (v >= size) v -= size;
inline double subtractSizeWhileAbove(double v, double size) {
    return v >= size ? std::fmod(v, size) : v;
}

// Map coordinates: add while negative, then subtract while at or above the
// size, so a tiny negative value that rounds up to the size ends at 0.
inline double wrapIntoRange(double v, double size) {
    return subtractSizeWhileAbove(addSizeWhileNegative(v, size), size);
}

// Frame shifts: subtract first, then add. A side of no map pixels has no
// position to shift to; its shift is 0.
inline double wrapShift(double v, double size) {
    if (!(size > 0.0))
        return 0.0;
    return addSizeWhileNegative(subtractSizeWhileAbove(v, size), size);
}

// Stores a source point (in map pixels) as 1020ths of a pixel. A point that
// is not finite becomes 0. The stored value is kept below 1024 x floor(size)
// so that every position the engine derives (value >> 8) stays inside its
// tables, also on quarter-size sides that are not multiples of 4.
inline void encodeMapEntry(MorphMapEntry* entry, double x, double y, int16_t shade, double geomWidth,
                           double geomHeight) {
    auto encode = [](double v, double size) -> int32_t {
        if (!std::isfinite(v))
            return 0;
        int32_t stored = static_cast<int32_t>(wrapIntoRange(v, size) * 1020.0);
        int32_t limit = static_cast<int32_t>(1024.0 * std::floor(size)) - 1;
        return stored > limit ? limit : stored;
    };
    entry->srcX = encode(x, geomWidth);
    entry->srcY = encode(y, geomHeight);
    entry->shade = shade;
}

// Runs rowAt(y, row) for every map row, rows split over the threads; row
// points at the row's mapWidth entries. For builders with terms that depend
// on the row alone.
template <typename RowAt>
void runMapRows(MorphMapEntry* map, int32_t mapWidth, int32_t mapHeight, const RowAt& rowAt) {
    if (mapWidth <= 0 || mapHeight <= 0)
        return;
    parallelFor(mapHeight, 4, [&](int64_t rowBegin, int64_t rowEnd) {
        for (int32_t y = int32_t(rowBegin); y < int32_t(rowEnd); ++y)
            rowAt(y, map + size_t(y) * size_t(mapWidth));
    });
}

// Runs entryAt(x, y, &entry) for every map pixel, rows split over the
// threads; each entry depends only on its own position, so any thread count
// and any order of rows gives the same map.
template <typename EntryAt>
void runMapRegion(MorphMapEntry* map, int32_t mapWidth, int32_t mapHeight, const EntryAt& entryAt) {
    runMapRows(map, mapWidth, mapHeight, [&](int32_t y, MorphMapEntry* row) {
        for (int32_t x = 0; x < mapWidth; ++x)
            entryAt(x, y, &row[x]);
    });
}
