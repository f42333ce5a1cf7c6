// Constant-alpha Porter-Duff composites of two 8-bit images into a third.
// Alphas are fractions of 255. Rows are `step` bytes apart. The destination
// may be the first source. Status 0, or -1 for a null image or a size below 1.
#pragma once

#include <cstdint>

struct CompositeImage {
    const uint8_t* pixels;
    int step;
};

// 3 channels, A over B: out = A*aA + B*aB*(1 - aA).
int alphaCompositeOverC3(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height);

// 4 channels, A plus B on the first three bytes: out = min(255, A*aA + B*aB).
// The fourth byte of every destination pixel is taken from A unchanged.
int alphaCompositePlusC4(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height);
