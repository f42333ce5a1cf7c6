// XolLumaPush1's brightness map: every pixel's source, pushed from the
// pixel along the brightness differences to its right and lower neighbours.
#pragma once

#include <cstdint>

#include "host/ff_records.h"
#include "platform/alpha_composite.h"

enum LumaPushParam { kStrength, kFineTune, kInvert, kLumaFxAmount, kLumaPushParamCount };

// The map's 16-bit coordinates bound both frame sides.
inline constexpr uint32_t kMaxLumaPushSide = 32767;

struct LumaMapEntry {
    int16_t srcX;
    int16_t srcY;
    uint16_t weight;  // gain on the colour bytes in 1/256: always 255
};
static_assert(sizeof(LumaMapEntry) == 6, "six bytes per pixel");

// Push strength from clamped parameters, -8192..8192; 0 at "Strength" and
// "FineTune" 0.5. The inverted brightness (765 - R - G - B) pushes the other
// way, so it is folded into the sign here.
int32_t pushFactorFor(const ParamSlot* params);

// The map entries of rows [rowBegin, rowEnd), written from `map` on (row
// rowBegin first); each row reads its own and the next row of the input
// (the last row's next is row 0).
void buildLumaMapRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int bytesPerPixel,
                      int32_t pushFactor, int rowBegin, int rowEnd);

// Where the pushed pixels go: into the effect picture, or straight into the
// output cross-faded with the input pixel at their own position (the same
// weights as the "FX Amount" cross-fade; a full fade keeps only the input's
// fourth byte).
struct LumaPushTarget {
    uint8_t* picture;        // written when output is null
    uint8_t* output;         // the cross-faded frame, or null
    BlendWeights weights;    // of the input (a) and the pushed pixel (b)
    bool fullFade;           // "FX Amount" 1: the weights change nothing
};

// Pixels of rows [rowBegin, rowEnd) from their map entries, which start at
// `map`: each source pixel with its colour bytes scaled by the weight and
// its fourth byte unchanged.
void applyLumaMapRows(const LumaPushTarget& target, const LumaMapEntry* map, const uint8_t* input, int width,
                      int bytesPerPixel, int rowBegin, int rowEnd);

// Both steps at once for rows [rowBegin, rowEnd): what building their map
// entries and applying them gives, without storing the entries.
void pushLumaRows(const LumaPushTarget& target, const uint8_t* input, int width, int height, int bytesPerPixel,
                  int32_t pushFactor, int rowBegin, int rowEnd);
