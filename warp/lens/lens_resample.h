// The sample map's rows and the nearest-neighbour resampling through them.
#pragma once

#include <cstdint>

#include "warp/lens/lens_field.h"

// Entries x0 .. x1 - 1 of row y back to their own position (the identity).
void resetSampleSpan(SamplePoint* mapRow, int64_t y, int64_t x0, int64_t x1);

// Output pixels x0 .. x1 - 1 of row y (outRow is pixel (0, y)) from the
// source frame at their map entries, clamped to the frame. p is 3 or 4.
// With alphaRule (p = 4 only), a pixel takes the source's fourth byte only
// when its sample point moved at least one row and its column changed;
// otherwise it keeps its own.
void resampleSpan(uint8_t* outRow, const uint8_t* source, const SamplePoint* mapRow, int64_t y, int64_t x0,
                  int64_t x1, int32_t width, int32_t height, int p, bool alphaRule);
