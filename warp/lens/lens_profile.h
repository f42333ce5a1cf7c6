// The radial lens profile, built once per instance so that drawing a lens
// is a table look-up per pixel. The profile is a side x side table whose
// entries depend only on the distance from entry (R, R), R = side / 2; it
// is stored as the one quadrant that holds every distinct entry, 16 bits an
// entry, so the look-ups of a frame stay in the processor's caches.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host/ff_records.h"

struct LensProfileShape {
    int32_t side;     // 2048, or 4096 for frames whose larger side exceeds 4096
    int32_t shift;    // profile index = (profileStep * offset) >> shift
    float divisor;    // weight = entry / divisor
};

LensProfileShape lensProfileShape(const VideoInfoStruct& videoInfo);

// Allocates and fills the quadrant: (R + 1) x (R + 1) entries; null when
// the allocation fails.
int16_t* buildLensProfile(const LensProfileShape& shape);

// Row |y - R| of the quadrant, and the entry in it for column x; together
// entry (x, y) of the side x side table, for x and y in [0, side).
inline const int16_t* lensProfileRow(const int16_t* quadrant, const LensProfileShape& shape, int32_t y) {
    const int32_t r = shape.side / 2;
    return quadrant + int64_t(std::abs(y - r)) * (r + 1);
}
inline int32_t lensProfileAt(const int16_t* row, const LensProfileShape& shape, int32_t x) {
    return row[std::abs(x - shape.side / 2)];
}
