// Building and applying XolLumaPush1's map, a band of rows at a time.
#include "warp/lumapush_map.h"

#include "warp/warp_common.h"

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
// Where the brightness changes sharply, pushes leave the frame at random.
inline int16_t pushedCoordinate(int position, int offset, int side) {
    return int16_t(wrapIntoSideOften(int16_t(uint16_t(position + offset)), side));
}

template <int P>
void buildRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int32_t pushFactor, int rowBegin,
               int rowEnd) {
    const size_t stride = size_t(width) * P;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const uint8_t* row = input + size_t(y) * stride;
        const uint8_t* next = input + size_t(y + 1 == height ? 0 : y + 1) * stride;
        LumaMapEntry* out = map + size_t(y - rowBegin) * width;
        // Each pixel's brightness serves as its left neighbour's right one.
        int r = brightness(row);
        for (int x = 0; x < width; ++x) {
            const int h = r;
            r = brightness(row + size_t(x + 1 == width ? 0 : x + 1) * P);
            const int d = brightness(next + size_t(x) * P);
            // Arithmetic shifts: the push rounds toward minus infinity.
            const int offX = (pushFactor * (r - h)) >> 8;
            const int offY = (pushFactor * (d - h)) >> 8;
            out[x] = LumaMapEntry{pushedCoordinate(x, offX, width), pushedCoordinate(y, offY, height), 255};
        }
    }
}

// Sources lie up to hundreds of rows away where the brightness changes
// sharply, so each is requested this many pixels ahead of its use.
constexpr int kPrefetchDistance = 24;

enum class Finish { Picture, FullFade, Blend };

template <int P, Finish F>
void applyRows(const LumaPushTarget& target, const LumaMapEntry* map, const uint8_t* input, int width,
               int rowBegin, int rowEnd) {
    const BlendWeights w = target.weights;
    const int64_t begin = int64_t(rowBegin) * width, end = int64_t(rowEnd) * width;
    auto source = [&](const LumaMapEntry& e) { return input + (size_t(e.srcY) * width + size_t(e.srcX)) * P; };
    uint8_t* const picture = F == Finish::Picture ? target.picture : target.output;
    map -= begin;  // indexed by pixel from here
    for (int64_t i = begin; i < end; ++i) {
        if (i + kPrefetchDistance < end)
            __builtin_prefetch(source(map[i + kPrefetchDistance]));
        const LumaMapEntry e = map[i];
        const uint8_t* s = source(e);
        uint8_t px[P];
        px[0] = uint8_t((s[0] * e.weight) >> 8);
        px[1] = uint8_t((s[1] * e.weight) >> 8);
        px[2] = uint8_t((s[2] * e.weight) >> 8);
        if constexpr (P == 4)
            px[3] = s[3];
        uint8_t* d = picture + size_t(i) * P;
        const uint8_t* own = input + size_t(i) * P;
        if constexpr (F == Finish::Blend) {
            for (int c = 0; c < P; ++c)
                d[c] = blendChannel(own[c], w.a[c], px[c], w.b[c]);
        } else {
            if constexpr (F == Finish::FullFade && P == 4)
                px[3] = own[3];
            for (int c = 0; c < P; ++c)
                d[c] = px[c];
        }
    }
}

template <int P>
void applyRowsTo(const LumaPushTarget& target, const LumaMapEntry* map, const uint8_t* input, int width,
                 int rowBegin, int rowEnd) {
    if (!target.output)
        applyRows<P, Finish::Picture>(target, map, input, width, rowBegin, rowEnd);
    else if (target.fullFade)
        applyRows<P, Finish::FullFade>(target, map, input, width, rowBegin, rowEnd);
    else
        applyRows<P, Finish::Blend>(target, map, input, width, rowBegin, rowEnd);
}

}  // namespace

void buildLumaMapRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int bytesPerPixel,
                      int32_t pushFactor, int rowBegin, int rowEnd) {
    if (bytesPerPixel == 4)
        buildRows<4>(map, input, width, height, pushFactor, rowBegin, rowEnd);
    else if (bytesPerPixel == 3)
        buildRows<3>(map, input, width, height, pushFactor, rowBegin, rowEnd);
}

void applyLumaMapRows(const LumaPushTarget& target, const LumaMapEntry* map, const uint8_t* input, int width,
                      int bytesPerPixel, int rowBegin, int rowEnd) {
    if (bytesPerPixel == 4)
        applyRowsTo<4>(target, map, input, width, rowBegin, rowEnd);
    else if (bytesPerPixel == 3)
        applyRowsTo<3>(target, map, input, width, rowBegin, rowEnd);
}
