// XolMirrorPrisms1's frame: the per-frame values its parameters give, the
// walk over the frame, and the mirrored-wedge rendering of the visited pixels.
#pragma once

#include <cstdint>

#include "host/ff_records.h"
#include "warp/prism_tables.h"

enum PrismParam {
    kAngleMultiply, kTranslateX, kTranslateY, kMultiply, kWeirdify, kRotation, kPrismOffsetX, kPrismOffsetY,
    kSecondOffset, kPrismParamCount
};

// Frame sides up to 2^31 and at most 2^40 pixels keep every coordinate of
// the walk and every product of the rotation well inside 64 bits.
inline constexpr uint64_t kMaxPrismPixels = uint64_t(1) << 40;

struct PrismFrameValues {
    int32_t angleGain;     // 1..33
    int64_t sourceShiftX;  // -W..W
    int64_t sourceShiftY;  // -H..H
    int32_t walkScale;     // 256..2560, in 1/256
    int32_t sineSkew;      // -8192..8192 table steps
    int32_t angleOffset;   // 0..98304
    int64_t foldCentreX;
    int64_t foldCentreY;
    bool parityShift;
};

// From clamped parameters; the products are single precision, truncated.
PrismFrameValues prismFrameValuesFor(const ParamSlot* params, int64_t width, int64_t height);

// The walk visits pixels row after row. Within a row x runs 0, then
// x * walkScale / 256 + 1 while below the width, and y is rescaled by
// walkScale / 256 after every visit; the next row starts one below the last
// y. The x steps, and so the visits per row, are the same in every row.
struct PrismWalk {
    int64_t visitsPerRow;
    int64_t rowCount;
    bool raster;  // walkScale 256: row i starts at y = i and x counts 0..W-1
};

// rowStartY receives the first y of every visited row (at most height
// entries); a raster walk writes nothing there. Visits never exceed
// width x height.
PrismWalk planPrismWalk(int32_t walkScale, int64_t width, int64_t height, int64_t* rowStartY);

// Entry a: the cosine and the (skewed) sine of the rotation for direction a
// of the direction table, from the frame's angle gain, offset, parity shift
// and sine skew.
void buildRotationTable(SinCosEntry* rotation, const SinCosEntry* sinCos, const PrismFrameValues& values);

// The frame values the rotation table is made from. Only a parameter change
// alters them, so the table is rebuilt only when they differ.
struct RotationInputs {
    int32_t angleGain;
    int32_t angleOffset;
    int32_t sineSkew;
    bool parityShift;
    bool operator==(const RotationInputs&) const = default;
};
inline RotationInputs rotationInputsOf(const PrismFrameValues& v) {
    return RotationInputs{v.angleGain, v.angleOffset, v.sineSkew, v.parityShift};
}

struct PrismRenderJob {
    const uint16_t* angleTable;
    const SinCosEntry* rotationTable;  // from buildRotationTable
    const uint8_t* input;
    uint8_t* picture;  // the n-th visited pixel is written to pixel n
    uint8_t* copyTo;   // when set, receives each rendered pixel of picture too
    int64_t width, height;
    int bytesPerPixel;  // 3 or 4
    PrismFrameValues values;
};

// Renders every visited pixel; the rows are split over the threads. Copying
// each block of rows as it is done saves reading the picture back later.
void renderMirrorPrisms(const PrismRenderJob& job, const PrismWalk& walk, const int64_t* rowStartY);
