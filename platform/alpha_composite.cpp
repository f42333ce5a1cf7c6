/*
 * Blends two 8-bit images using two constant alphas. Each public composite turns its alphas into
 * per-channel 16.16 weights. blendImages checks the arguments and picks a three- or four-channel
 * instantiation, and blendRows spreads blocks of rows over the parallel loop, rounding each
 * channel through blendChannel.
 */
#include "platform/alpha_composite.h"

#include <cstddef>

#include "platform/parallel_loop.h"

// Rounds numerator x 65536 / denominator to nearest: weightOf(255, 255) = (16711680 + 127) / 255 =
// 65536 exactly, and weightOf(0, 255) = 0.
static uint32_t weightOf(uint32_t numerator, uint32_t denominator) {
    return (numerator * 65536u + denominator / 2) / denominator;
}

BlendWeights overWeightsC3(uint8_t alphaA, uint8_t alphaB) {
    const uint32_t wa = weightOf(alphaA, 255);
    // alphaB x (255 - alphaA) is at most 65025, so its product with 65536 stays below 2^32;
    // dividing by 65025 = 255 x 255 takes both alphas as fractions.
    const uint32_t wb = weightOf(uint32_t(alphaB) * (255u - alphaA), 65025);
    return BlendWeights{{wa, wa, wa, wa}, {wb, wb, wb, wb}};
}

// The fourth channel blends with weights (1, 0), which reproduces A exactly.
BlendWeights plusWeightsC4(uint8_t alphaA, uint8_t alphaB) {
    const uint32_t wa = weightOf(alphaA, 255), wb = weightOf(alphaB, 255);
    return BlendWeights{{wa, wa, wa, 65536u}, {wb, wb, wb, 0u}};
}

template <int Channels>
static void blendRows(CompositeImage a, CompositeImage b, const BlendWeights& w, uint8_t* dst, int dstStep,
                      int width, int height) {
    // Rows in blocks of about 16 KiB of output each.
    const int64_t rowsPerBlock = 1 + 16384 / (int64_t(width) * Channels);
    // A 1920-pixel three-channel row is 5760 bytes, so 1 + 16384 / 5760 = 3 rows per block; the
    // leading 1 keeps at least one row when a row exceeds 16 KiB.
    parallelFor(height, rowsPerBlock, [&](int64_t rowBegin, int64_t rowEnd) {
        for (int64_t y = rowBegin; y < rowEnd; ++y) {
            const uint8_t* pa = a.pixels + ptrdiff_t(y) * a.step;
            const uint8_t* pb = b.pixels + ptrdiff_t(y) * b.step;
            uint8_t* pd = dst + ptrdiff_t(y) * dstStep;
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < Channels; ++c)
                    pd[Channels * x + c] = blendChannel(pa[Channels * x + c], w.a[c], pb[Channels * x + c], w.b[c]);
        }
    });
}

int blendImages(CompositeImage a, CompositeImage b, const BlendWeights& weights, int channels, uint8_t* dst,
                int dstStep, int width, int height) {
    if (!a.pixels || !b.pixels || !dst || width < 1 || height < 1 || (channels != 3 && channels != 4))
        return -1;
    if (channels == 4)
        blendRows<4>(a, b, weights, dst, dstStep, width, height);
    else
        blendRows<3>(a, b, weights, dst, dstStep, width, height);
    return 0;
}

int alphaCompositeOverC3(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height) {
    return blendImages(a, b, overWeightsC3(alphaA, alphaB), 3, dst, dstStep, width, height);
}

int alphaCompositePlusC4(CompositeImage a, uint8_t alphaA, CompositeImage b, uint8_t alphaB,
                         uint8_t* dst, int dstStep, int width, int height) {
    return blendImages(a, b, plusWeightsC4(alphaA, alphaB), 4, dst, dstStep, width, height);
}
