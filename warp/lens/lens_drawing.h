// Lens drawing: each active lens becomes a square of the sample map in
// which every entry is pulled toward the lens centre by its own offset from
// it, shaped by the lens profile. Lenses add up where they overlap.
#pragma once

#include <cstdint>

#include "warp/lens/lens_field.h"
#include "warp/lens/lens_profile.h"

// One lens on the screen: its square of 2 * half columns and rows starting
// at (left, top), and the part of it inside the frame, [x0, x1) x [y0, y1).
struct LensSquare {
    int64_t left, top;
    int32_t half;
    int32_t profileStep;  // 2^23 / lensSide
    int64_t x0, x1, y0, y1;
};

// Places lenses 0 .. activeLensCount - 1 and keeps, in ascending lens order,
// those whose square reaches into the frame; answers how many. A lens whose
// projection is not a number or does not fit 32 bits is left out.
int placeLensSquares(const GlassOrbsObj* obj, const LensFrameValues& v, LensSquare* squares);

// Adds the pushes of every square that covers row y to that row of the
// sample map (mapRow is entry (0, y)), squares in the order given.
void drawLensRow(SamplePoint* mapRow, int64_t y, const LensSquare* squares, int count, const int16_t* profile,
                 const LensProfileShape& shape, float pushGain);
