// The radial lens profile, so that drawing a lens is a table look-up per
// pixel. The profile is a side x side table whose entries depend only on
// the distance from entry (R, R), R = side / 2, so rows R - d and R + d are
// the same: only rows R to side - 1 are stored (plus row side, all 0,
// standing for row 0), 16 bits an entry, which keeps the look-ups of a
// frame in the processor's caches.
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

// Allocates and fills the stored rows: (R + 1) x side entries; null when
// the allocation fails.
int16_t* buildLensProfile(const LensProfileShape& shape);

// The profile of the shape, shared by every instance: built on first use and
// kept until the library is unloaded; null when its allocation fails.
const int16_t* sharedLensProfile(const LensProfileShape& shape);

// Row y of the side x side table, for y in [0, side); entry x of it is row[x].
inline const int16_t* lensProfileRow(const int16_t* rows, const LensProfileShape& shape, int32_t y) {
    return rows + int64_t(std::abs(y - shape.side / 2)) * shape.side;
}
