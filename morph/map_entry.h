// What the map builders share: wrapping and storing a source point, the
// loop over map rows, and the loop that shares a pixel's costly terms with
// its mirrored pixels.
#pragma once

#include <algorithm>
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

// Mirror partner of position i about the middle of a side of `size` map
// pixels: size - i when size is whole, for the positions i <= size / 2 that
// stand for both; -1 where there is none. Then (size - i) - size / 2 is
// exactly -(i - size / 2), so a distance from the centre computed for i is
// the same, bit for bit, for its partner.
struct MirrorSide {
    int32_t lead;    // positions 0 .. lead - 1 stand for themselves and their partners
    int32_t mirror;  // whole side, or -1 when the side is not whole
    int32_t count;   // positions on the side
    int32_t partnerOf(int32_t i) const {
        if (mirror < 0)
            return -1;
        const int32_t p = mirror - i;
        return p != i && p < count ? p : -1;
    }
};

inline MirrorSide mirrorSideOf(int32_t count, double size) {
    if (count <= 0)
        return MirrorSide{0, -1, count};
    if (size != std::floor(size) || size < double(count))
        return MirrorSide{count, -1, count};
    const int32_t whole = int32_t(size);
    return MirrorSide{std::min(count, whole / 2 + 1), whole, count};
}

// What a map without row, column or radial terms hands to entryAt.
struct NoTerms {};

// Runs a map whose costly terms depend on a pixel's distance from the map
// centre, its row or its column alone. Pixels mirrored about the centre's
// row and column share the distance r = sqrt(dx dx + dy dy) bit for bit, so
// radialAt(r) is evaluated once for up to four pixels, columnAt(dx) once for
// two rows and rowAt(dy) once per row; then entryAt(&entry, dx, dy, r,
// rowTerms, columnTerms, radialTerms) for every pixel. Rows, each with its
// mirrored row, go over the threads; every entry depends only on its own
// position, so the map is the same for any thread count.
template <typename RowAt, typename ColumnAt, typename RadialAt, typename EntryAt>
void runMirroredMapRegion(MorphMapEntry* map, const MorphGeometry& g, const RowAt& rowAt, const ColumnAt& columnAt,
                          const RadialAt& radialAt, const EntryAt& entryAt) {
    if (g.mapWidth <= 0 || g.mapHeight <= 0)
        return;
    const MirrorSide columns = mirrorSideOf(g.mapWidth, g.geomWidth);
    const MirrorSide rows = mirrorSideOf(g.mapHeight, g.geomHeight);
    parallelFor(rows.lead, 2, [&](int64_t rowBegin, int64_t rowEnd) {
        for (int32_t y = int32_t(rowBegin); y < int32_t(rowEnd); ++y) {
            const int32_t y2 = rows.partnerOf(y);
            const double dy = double(y) - g.centreY;
            const double dy2 = y2 >= 0 ? double(y2) - g.centreY : 0.0;
            const auto rowTerms = rowAt(dy);
            const auto rowTerms2 = rowAt(dy2);
            MorphMapEntry* row = map + size_t(y) * size_t(g.mapWidth);
            MorphMapEntry* row2 = y2 >= 0 ? map + size_t(y2) * size_t(g.mapWidth) : nullptr;
            for (int32_t x = 0; x < columns.lead; ++x) {
                const int32_t x2 = columns.partnerOf(x);
                const double dx = double(x) - g.centreX;
                const double r = std::sqrt(dx * dx + dy * dy);
                const auto radialTerms = radialAt(r);
                const auto columnTerms = columnAt(dx);
                entryAt(&row[x], dx, dy, r, rowTerms, columnTerms, radialTerms);
                if (row2)
                    entryAt(&row2[x], dx, dy2, r, rowTerms2, columnTerms, radialTerms);
                if (x2 >= 0) {
                    const double dxPartner = double(x2) - g.centreX;
                    const auto columnTerms2 = columnAt(dxPartner);
                    entryAt(&row[x2], dxPartner, dy, r, rowTerms, columnTerms2, radialTerms);
                    if (row2)
                        entryAt(&row2[x2], dxPartner, dy2, r, rowTerms2, columnTerms2, radialTerms);
                }
            }
        }
    });
}
