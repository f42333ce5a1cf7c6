// Building and applying XolLumaPush1's map, a band of rows at a time.
#include "warp/lumapush_map.h"

#include "warp/warp_wrap.h"

int32_t pushFactorFor(const ParamSlot* p) {
    const int32_t coarse = int32_t((p[kStrength].value - 0.5f) * 16000.0f);
    const int32_t fine = int32_t((p[kFineTune].value - 0.5f) * 384.0f);
    const int32_t push = coarse + fine;
    // Negating every brightness difference is negating the push.
    return p[kInvert].value > 0.5f ? push : -push;
}

namespace {

inline int brightness(const uint8_t* pixel) {
    return pixel[0] + pixel[1] + pixel[2];
}

// The coordinate wraps as a signed 16-bit value first, as the map stores it.
inline int16_t pushedCoordinate(int position, int offset, int side) {
    return int16_t(wrapIntoSide(int16_t(uint16_t(position + offset)), side));
}

template <int P>
void buildRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int32_t pushFactor, int rowBegin,
               int rowEnd) {
    const size_t stride = size_t(width) * P;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const uint8_t* row = input + size_t(y) * stride;
        const uint8_t* next = input + size_t(y + 1 == height ? 0 : y + 1) * stride;
        LumaMapEntry* out = map + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const int h = brightness(row + size_t(x) * P);
            const int r = brightness(row + size_t(x + 1 == width ? 0 : x + 1) * P);
            const int d = brightness(next + size_t(x) * P);
            // Arithmetic shifts: the push rounds toward minus infinity.
            const int offX = (pushFactor * (r - h)) >> 8;
            const int offY = (pushFactor * (d - h)) >> 8;
            out[x] = LumaMapEntry{pushedCoordinate(x, offX, width), pushedCoordinate(y, offY, height), 255};
        }
    }
}

template <int P>
void applyRows(uint8_t* picture, const LumaMapEntry* map, const uint8_t* input, int width, int rowBegin,
               int rowEnd) {
    for (int y = rowBegin; y < rowEnd; ++y) {
        const LumaMapEntry* entries = map + size_t(y) * width;
        uint8_t* out = picture + size_t(y) * width * P;
        for (int x = 0; x < width; ++x) {
            const LumaMapEntry e = entries[x];
            const uint8_t* s = input + (size_t(e.srcY) * width + size_t(e.srcX)) * P;
            uint8_t* d = out + size_t(x) * P;
            d[0] = uint8_t((s[0] * e.weight) >> 8);
            d[1] = uint8_t((s[1] * e.weight) >> 8);
            d[2] = uint8_t((s[2] * e.weight) >> 8);
            if constexpr (P == 4)
                d[3] = s[3];
        }
    }
}

}  // namespace

void buildLumaMapRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int bytesPerPixel,
                      int32_t pushFactor, int rowBegin, int rowEnd) {
    if (bytesPerPixel == 4)
        buildRows<4>(map, input, width, height, pushFactor, rowBegin, rowEnd);
    else if (bytesPerPixel == 3)
        buildRows<3>(map, input, width, height, pushFactor, rowBegin, rowEnd);
}

void applyLumaMapRows(uint8_t* picture, const LumaMapEntry* map, const uint8_t* input, int width,
                      int bytesPerPixel, int rowBegin, int rowEnd) {
    if (bytesPerPixel == 4)
        applyRows<4>(picture, map, input, width, rowBegin, rowEnd);
    else if (bytesPerPixel == 3)
        applyRows<3>(picture, map, input, width, rowBegin, rowEnd);
}
