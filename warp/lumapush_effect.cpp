// XolLumaPush1's instance set-up and frame: map, effect picture and
// cross-fade. Map and picture are made together, a band of rows at a time,
// while the band's map entries are still in cache.
#include "warp/lumapush_effect.h"

#include "platform/error_report.h"
#include "platform/memory.h"
#include "platform/parallel_loop.h"

// The map's 16-bit coordinates cannot hold wider or higher frames.
bool allocateLumaPushFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    const VideoInfoStruct& vi = obj->videoInfo;
    if (vi.frameWidth > kMaxLumaPushSide || vi.frameHeight > kMaxLumaPushSide)
        return false;
    LumaPushObj* self = effectRecord<LumaPushObj>(obj);
    self->fEffectFrame = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fEffectFrame != nullptr;
}

bool allocateLumaMap(PlugObj* obj) {
    LumaPushObj* self = effectRecord<LumaPushObj>(obj);
    const size_t pixels = size_t(obj->videoInfo.frameWidth) * obj->videoInfo.frameHeight;
    self->fLumaMap = static_cast<LumaMapEntry*>(alignedAllocArray(pixels, sizeof(LumaMapEntry)));
    return self->fLumaMap != nullptr;
}

uint32_t lumaPushProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob frame;
    if (!prepareFrameData(obj, pFrameData, &frame))
        return FF_FAIL;
    // Only 3- and 4-byte pixels have an effect picture; a smaller pixel size
    // would deliver a frame nothing was rendered into.
    if (frame.bytesPerPixel != 3 && frame.bytesPerPixel != 4) {
        reportError("Xol_Multi", "Error: No valid input data present");
        return FF_FAIL;
    }
    LumaPushObj* self = effectRecord<LumaPushObj>(obj);
    const int width = frame.width, height = frame.height, bpp = frame.bytesPerPixel;
    const int32_t pushFactor = pushFactorFor(obj->params);
    const int64_t rowsPerBlock = 1 + 4096 / width;
    // The input is only read here; the output is written by the cross-fade
    // after the loop, so the two may be one buffer.
    parallelFor(height, rowsPerBlock, [&](int64_t begin, int64_t end) {
        buildLumaMapRows(self->fLumaMap, frame.input, width, height, bpp, pushFactor, int(begin), int(end));
        applyLumaMapRows(self->fEffectFrame, self->fLumaMap, frame.input, width, bpp, int(begin), int(end));
    });
    applyFxAmount(frame.output, frame.input, self->fEffectFrame, width, height, bpp,
                  levelOf(obj->params[kLumaFxAmount].value));
    return FF_SUCCESS;
}
