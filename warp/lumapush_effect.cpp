// XolLumaPush1's instance set-up and frame: pushed picture and
// cross-fade, a band of rows at a time.
#include "warp/lumapush_effect.h"

#include "platform/parallel_loop.h"
#include "warp/warp_common.h"

// The map's 16-bit coordinates cannot hold wider or higher frames.
bool allocateLumaPushFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    const VideoInfoStruct& vi = obj->videoInfo;
    if (vi.frameWidth > kMaxLumaPushSide || vi.frameHeight > kMaxLumaPushSide)
        return false;
    LumaPushObj* self = effectRecord<LumaPushObj>(obj);
    self->fEffectFrame = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fEffectFrame != nullptr;
}

uint32_t lumaPushProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob frame;
    if (!prepareWarpFrame(obj, pFrameData, &frame))
        return FF_FAIL;
    LumaPushObj* self = effectRecord<LumaPushObj>(obj);
    const int width = frame.width, height = frame.height, bpp = frame.bytesPerPixel;
    // A frame without pixels has no map to build and nothing to fade.
    if (width <= 0 || height <= 0)
        return FF_SUCCESS;
    const int32_t pushFactor = pushFactorFor(obj->params);
    const int64_t rowsPerBlock = 1 + 4096 / width;
    const int fxLevel = levelOf(obj->params[kLumaFxAmount].value);
    // The input is read to the end of the loop: an output on the input is
    // cross-faded after it, from the picture.
    const bool overlapping = framesOverlap(frame);
    const LumaPushTarget target{self->fEffectFrame, overlapping ? nullptr : frame.output,
                                fxAmountWeights(bpp, fxLevel), fxLevel >= 255};
    parallelFor(height, rowsPerBlock, [&](int64_t begin, int64_t end) {
        pushLumaRows(target, frame.input, width, height, bpp, pushFactor, int(begin), int(end));
    });
    if (overlapping)
        applyFxAmount(frame.output, frame.input, self->fEffectFrame, width, height, bpp, fxLevel);
    return FF_SUCCESS;
}
