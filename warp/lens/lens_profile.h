// The radial lens profile: a side x side table of int32 weights, built once
// per instance, so that drawing a lens is a table look-up per pixel.
#pragma once

#include <cstdint>

#include "host/ff_records.h"

struct LensProfileShape {
    int32_t side;     // 2048, or 4096 for frames whose larger side exceeds 4096
    int32_t shift;    // profile index = (profileStep * offset) >> shift
    float divisor;    // weight = entry / divisor
};

LensProfileShape lensProfileShape(const VideoInfoStruct& videoInfo);

// Allocates and fills the table (entry (x, y) at y * side + x); null when
// the allocation fails.
int32_t* buildLensProfile(const LensProfileShape& shape);
