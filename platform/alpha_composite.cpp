#include "platform/alpha_composite.h"

#include <cstddef>
#include <cstring>

// Weights are 16.16 fixed point; the result stays within one step of the
// exact fraction and is exact at the ends (alpha 0 and 255).
static inline uint32_t weightOf(uint32_t numerator, uint32_t denominator) {
    return (numerator * 65536u + denominator / 2) / denominator;
}

static inline uint8_t blend(uint32_t x, uint32_t wx, uint32_t y, uint32_t wy) {
    uint32_t v = (x * wx + y * wy + 32768u) >> 16;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

static bool badArguments(CompositeImage a, CompositeImage b, const uint8_t* dst, int width, int height) {
    return !a.pixels || !b.pixels || !dst || width < 1 || height < 1;
}

int alphaCompositeOverC3(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height) {
    if (badArguments(a, b, dst, width, height))
        return -1;
    const uint32_t wa = weightOf(alphaA, 255);
    const uint32_t wb = weightOf(uint32_t(alphaB) * (255u - alphaA), 65025);
    const int rowBytes = width * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* pa = a.pixels + ptrdiff_t(y) * a.step;
        const uint8_t* pb = b.pixels + ptrdiff_t(y) * b.step;
        uint8_t* pd = dst + ptrdiff_t(y) * dstStep;
        for (int i = 0; i < rowBytes; ++i)
            pd[i] = blend(pa[i], wa, pb[i], wb);
    }
    return 0;
}

int alphaCompositePlusC4(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height) {
    if (badArguments(a, b, dst, width, height))
        return -1;
    const uint32_t wa = weightOf(alphaA, 255);
    const uint32_t wb = weightOf(alphaB, 255);
    for (int y = 0; y < height; ++y) {
        const uint8_t* pa = a.pixels + ptrdiff_t(y) * a.step;
        const uint8_t* pb = b.pixels + ptrdiff_t(y) * b.step;
        uint8_t* pd = dst + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < width; ++x) {
            uint32_t sa, sb;
            std::memcpy(&sa, pa + 4 * x, 4);
            std::memcpy(&sb, pb + 4 * x, 4);
            uint32_t out = sa & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                uint32_t ca = (sa >> (8 * c)) & 0xFF, cb = (sb >> (8 * c)) & 0xFF;
                out |= uint32_t(blend(ca, wa, cb, wb)) << (8 * c);
            }
            std::memcpy(pd + 4 * x, &out, 4);
        }
    }
    return 0;
}
