// The "FX Amount" cross-fade between the untouched input and the effect image:
// the plus rule on 4-byte pixels (a linear fade that keeps the input's fourth
// byte), the over rule on 3-byte pixels, as the image kit composites them.
#include <cstring>

#include "host/host_interface.h"
#include "platform/frame_bytes.h"

BlendWeights fxAmountWeights(int bytesPerPixel, int fxLevel) {
    const uint8_t level = static_cast<uint8_t>(fxLevel < 0 ? 0 : fxLevel > 255 ? 255 : fxLevel);
    const uint8_t inputAlpha = static_cast<uint8_t>(255 - level);
    return bytesPerPixel == 4 ? plusWeightsC4(inputAlpha, level) : overWeightsC3(inputAlpha, level);
}

// Every output byte is written (the fourth byte of 4-byte pixels from the
// input), so the input needs no copy into the output first.
uint32_t applyFxAmount(uint8_t* output, const uint8_t* input, uint8_t* effect, int width,
                       int height, int bytesPerPixel, int fxLevel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return FF_FAIL;
    const int step = width * bytesPerPixel;
    // Without an effect image the output still gets the input, as a refused
    // composite after the copy would leave it.
    if (!effect && output && input && width > 0 && height > 0) {
        // An output on the input already holds it. The parallel copy takes
        // separate buffers only; an output shifted over the input takes the
        // copy that allows overlap.
        if (output != input) {
            const size_t bytes = size_t(step) * size_t(height);
            if (framesOverlap(FrameJob{input, output, bytesPerPixel, width, height}))
                std::memmove(output, input, bytes);
            else
                copyFrameBytes(output, input, bytes);
        }
        return FF_FAIL;
    }
    const BlendWeights weights = fxAmountWeights(bytesPerPixel, fxLevel);
    // Rows written to an output shifted over the input would overwrite input
    // rows still to be read; each byte of the fade reads only its own place,
    // so it can go over the effect image and from there to the output.
    if (output && output != input && framesOverlap(FrameJob{input, output, bytesPerPixel, width, height})) {
        const int status =
            blendImages({input, step}, {effect, step}, weights, bytesPerPixel, effect, step, width, height);
        if (status == 0)
            copyFrameBytes(output, effect, size_t(step) * size_t(height));
        return uint32_t(status);
    }
    return uint32_t(blendImages({input, step}, {effect, step}, weights, bytesPerPixel, output, step, width, height));
}
