// Constant-alpha Porter-Duff composites of two 8-bit images into a third.
// Alphas are fractions of 255. Rows are `step` bytes apart. The destination
// may be either source: each byte reads only the bytes at its own place.
// Status 0, or -1 for a null image or a size below 1.
#pragma once

#include <cstdint>

struct CompositeImage {
    const uint8_t* pixels;
    int step;
};

// Per-channel weights of the two sources in 16.16 fixed point. The result
// stays within one step of the exact fraction and is exact at alpha 0 and 255.
struct BlendWeights {
    uint32_t a[4];
    uint32_t b[4];
};

// A over B: out = A*aA + B*aB*(1 - aA), three channels.
BlendWeights overWeightsC3(uint8_t alphaA, uint8_t alphaB);
// A plus B: out = min(255, A*aA + B*aB) on the first three channels; the
// fourth channel is A's, unchanged.
BlendWeights plusWeightsC4(uint8_t alphaA, uint8_t alphaB);

inline uint8_t blendChannel(uint32_t x, uint32_t wx, uint32_t y, uint32_t wy) {
    const uint32_t v = (x * wx + y * wy + 32768u) >> 16;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Blends A and B channel by channel with the given weights; 3 or 4 channels.
int blendImages(CompositeImage a, CompositeImage b, const BlendWeights& weights, int channels, uint8_t* dst,
                int dstStep, int width, int height);

int alphaCompositeOverC3(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height);
int alphaCompositePlusC4(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height);
