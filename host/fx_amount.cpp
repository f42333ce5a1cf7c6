// The "FX Amount" cross-fade between the untouched input and the effect image.
#include <cstring>

#include "host/host_interface.h"
#include "platform/alpha_composite.h"

uint32_t applyFxAmount(uint8_t* output, const uint8_t* input, const uint8_t* effect, int width,
                       int height, int bytesPerPixel, int fxLevel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return FF_FAIL;
    if (!output || !input || !effect || width < 1 || height < 1)
        return FF_FAIL;
    const int step = width * bytesPerPixel;
    const uint8_t level = static_cast<uint8_t>(fxLevel < 0 ? 0 : fxLevel > 255 ? 255 : fxLevel);
    const uint8_t inputAlpha = static_cast<uint8_t>(255 - level);
    // Both composites read the input and write every output byte (the fourth
    // byte of 4-byte pixels from the input), so the input needs no separate
    // copy into the output first.
    const CompositeImage in{input, step}, fx{effect, step};
    if (bytesPerPixel == 4)
        return uint32_t(alphaCompositePlusC4(in, inputAlpha, fx, level, output, step, width, height));
    return uint32_t(alphaCompositeOverC3(in, inputAlpha, fx, level, output, step, width, height));
}
