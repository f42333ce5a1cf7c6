// Quarter-size frames: the effect is computed on a picture of a quarter of
// each side and enlarged by a cubic resize before the cross-fade.
#include "morph/morph_steps.h"
#include "platform/resize_cubic.h"

int upscaleQuarterFrame(MorphObj* obj, const MorphGeometry& g, int bytesPerPixel) {
    const VideoInfoStruct& vi = obj->head.videoInfo;
    // A frame with no pixels has nothing to enlarge.
    if (vi.frameWidth == 0 || vi.frameHeight == 0)
        return 0;
    const ResizeSource source{obj->fEffectFrame, g.mapWidth, g.mapHeight, g.mapWidth * bytesPerPixel};
    const ResizeTarget target{obj->fUpscaledFrame, int(vi.frameWidth), int(vi.frameHeight),
                              int(vi.frameWidth) * bytesPerPixel};
    return resizeCubic(source, target, bytesPerPixel);
}
