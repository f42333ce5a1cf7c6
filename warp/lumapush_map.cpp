// Building and applying XolLumaPush1's map, a band of rows at a time.
#include "warp/lumapush_map.h"

#include <cstring>

#include "warp/warp_common.h"

int32_t pushFactorFor(const ParamSlot* p) {
    const int32_t coarse = int32_t((p[kStrength].value - 0.5f) * 16000.0f);
    const int32_t fine = int32_t((p[kFineTune].value - 0.5f) * 384.0f);
    const int32_t push = coarse + fine;
    // Negating every brightness difference is negating the push.
    return p[kInvert].value > 0.5f ? push : -push;
}

namespace {

// A row is built in runs of this many pixels, each step a plain loop over
// small arrays that the compiler turns into vector code.
constexpr int kBuildRun = 256;

template <int P>
inline void brightnessRun(int16_t* out, const uint8_t* pixels, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = int16_t(pixels[i * P] + pixels[i * P + 1] + pixels[i * P + 2]);
}

template <int P>
void buildRow(LumaMapEntry* out, const uint8_t* row, const uint8_t* next, int width, int y, int height,
              int32_t pushFactor) {
    int16_t here[kBuildRun + 1], below[kBuildRun];
    int32_t srcX[kBuildRun], srcY[kBuildRun];
    const int16_t push = int16_t(pushFactor);  // -8192..8192
    for (int x0 = 0; x0 < width; x0 += kBuildRun) {
        const int count = width - x0 < kBuildRun ? width - x0 : kBuildRun;
        brightnessRun<P>(here, row + size_t(x0) * P, count);
        // The last pixel's right neighbour is the row's first.
        brightnessRun<P>(here + count, row + size_t(x0 + count == width ? 0 : x0 + count) * P, 1);
        brightnessRun<P>(below, next + size_t(x0) * P, count);
        uint32_t outOfRange = 0;
        for (int i = 0; i < count; ++i) {
            // Arithmetic shifts: the push rounds toward minus infinity.
            const int32_t offX = (int32_t(push) * int16_t(here[i + 1] - here[i])) >> 8;
            const int32_t offY = (int32_t(push) * int16_t(below[i] - here[i])) >> 8;
            // Coordinates wrap as signed 16-bit values first, as the map stores them.
            const int32_t sx = wrapOnceIntoSide(int16_t(uint16_t(x0 + i + offX)), width);
            const int32_t sy = wrapOnceIntoSide(int16_t(uint16_t(y + offY)), height);
            outOfRange |= uint32_t(sx) >= uint32_t(width) || uint32_t(sy) >= uint32_t(height);
            srcX[i] = sx;
            srcY[i] = sy;
        }
        if (outOfRange) {
            for (int i = 0; i < count; ++i) {
                srcX[i] = int32_t(wrapIntoSide(srcX[i], width));
                srcY[i] = int32_t(wrapIntoSide(srcY[i], height));
            }
        }
        // Both coordinates in one store: the six-byte entries defeat vector stores.
        for (int i = 0; i < count; ++i) {
            const uint32_t coordinates = uint32_t(uint16_t(srcX[i])) | uint32_t(uint16_t(srcY[i])) << 16;
            std::memcpy(&out[x0 + i], &coordinates, sizeof coordinates);
            out[x0 + i].weight = 255;
        }
    }
}

template <int P>
void buildRows(LumaMapEntry* map, const uint8_t* input, int width, int height, int32_t pushFactor, int rowBegin,
               int rowEnd) {
    const size_t stride = size_t(width) * P;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const uint8_t* next = input + size_t(y + 1 == height ? 0 : y + 1) * stride;
        buildRow<P>(map + size_t(y - rowBegin) * width, input + size_t(y) * stride, next, width, y, height,
                    pushFactor);
    }
}

// Sources lie up to hundreds of rows away where the brightness changes
// sharply, so each is requested this many pixels ahead of its use.
constexpr int kPrefetchDistance = 24;

enum class Finish { Picture, FullFade, Blend };

// The weight is always 255, and (v * 255) >> 8 is v - 1 for every v above
// 0: the three low bytes of a pixel are scaled at once, the fourth kept.
inline uint32_t scaledColours(uint32_t pixel) {
    const uint32_t nonZero = ((((pixel & 0x7F7F7Fu) + 0x7F7F7Fu) | pixel) >> 7) & 0x010101u;
    return pixel - nonZero;
}

template <int P>
inline uint32_t loadPixel(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, P);
    return v;
}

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
        uint32_t pixel = scaledColours(loadPixel<P>(source(map[i])));
        uint8_t* d = picture + size_t(i) * P;
        const uint8_t* own = input + size_t(i) * P;
        if constexpr (F == Finish::Blend) {
            for (int c = 0; c < P; ++c)
                d[c] = blendChannel(own[c], w.a[c], uint8_t(pixel >> (8 * c)), w.b[c]);
        } else {
            if constexpr (F == Finish::FullFade && P == 4)
                pixel = (pixel & 0x00FFFFFFu) | (uint32_t(own[3]) << 24);
            std::memcpy(d, &pixel, P);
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
