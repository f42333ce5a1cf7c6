// Drawing the tube: every output pixel fetches the input pixel that its map
// entry points at through the frame's row and column lookups, and the result
// is cross-faded with the input by "FX Amount".
#include <cstring>

#include "platform/error_report.h"
#include "platform/frame_bytes.h"
#include "platform/parallel_loop.h"
#include "warp/tunnel_effect.h"

namespace {

using Finish = FadeFinish;

struct TunnelRenderJob {
    const TunnelMapEntry* map;
    int64_t pixelCount;
    const size_t* rowStarts;
    const uint32_t* columnBytes;
    const uint8_t* input;
    uint8_t* picture;
    BlendWeights fade;
};

constexpr int64_t kPixelsPerBlock = 16384;

// The cross-fade of a run of fetched pixels with the input at their own
// positions, over contiguous bytes.
template <int P>
void blendRun(uint8_t* out, const uint8_t* in, const uint8_t* fetched, int64_t pixels, const BlendWeights& fade) {
    uint32_t wa[P], wb[P];
    for (int c = 0; c < P; ++c)
        wa[c] = fade.a[c], wb[c] = fade.b[c];
    for (int64_t i = 0; i < pixels * P; i += P)
        for (int c = 0; c < P; ++c)
            out[i + c] = blendChannel(in[i + c], wa[c], fetched[i + c], wb[c]);
}

// Pixels are fetched in runs; a blended run is fetched into a small buffer
// first and then faded in one pass.
constexpr int64_t kRunPixels = 256;

template <int P, bool Forward, Finish F>
void renderPixels(const TunnelRenderJob& job, int64_t begin, int64_t end) {
    const TunnelMapEntry* const map = job.map;
    const size_t* const rowStarts = job.rowStarts;
    const uint32_t* const columnBytes = job.columnBytes;
    const uint8_t* const input = job.input;
    const int64_t last = job.pixelCount - 1;
    uint8_t fetched[kRunPixels * P];
    for (int64_t run = begin; run < end; run += kRunPixels) {
        const int64_t runEnd = end - run < kRunPixels ? end : run + kRunPixels;
        uint8_t* const dst = F == Finish::Blend ? fetched : job.picture + run * P;
        for (int64_t k = run; k < runEnd; ++k) {
            const TunnelMapEntry e = map[Forward ? k : last - k];
            uint8_t px[P];
            std::memcpy(px, input + rowStarts[e.u] + columnBytes[e.v], P);
            if constexpr (F == Finish::FullFade && P == 4)
                px[3] = input[size_t(k) * P + 3];
            std::memcpy(dst + (k - run) * P, px, P);
        }
        if constexpr (F == Finish::Blend)
            blendRun<P>(job.picture + run * P, input + run * P, fetched, runEnd - run, job.fade);
    }
}

template <int P, bool Forward, Finish F>
void renderCase(const TunnelRenderJob& job) {
    parallelFor(job.pixelCount, kPixelsPerBlock,
                [&](int64_t begin, int64_t end) { renderPixels<P, Forward, F>(job, begin, end); });
}

template <int P, Finish F>
void renderWalk(const TunnelRenderJob& job, bool forward) {
    if (forward)
        renderCase<P, true, F>(job);
    else
        renderCase<P, false, F>(job);
}

template <int P>
void renderFinish(const TunnelRenderJob& job, bool forward, Finish finish) {
    switch (finish) {
    case Finish::Picture: return renderWalk<P, Finish::Picture>(job, forward);
    case Finish::FullFade: return renderWalk<P, Finish::FullFade>(job, forward);
    case Finish::Blend: return renderWalk<P, Finish::Blend>(job, forward);
    }
}

}  // namespace

void buildTunnelLookups(TubeRideObj* obj, const TunnelMotion& motion, int bytesPerPixel) {
    const uint32_t w = obj->head.videoInfo.frameWidth, h = obj->head.videoInfo.frameHeight;
    // The products wrap modulo 2^32 by design: (u + rowOffset) * scaleStepY.
    const uint32_t stepY = uint32_t(motion.scaleStepY), stepX = uint32_t(motion.scaleStepX);
    const uint32_t rowBase = uint32_t(motion.rowOffset) * stepY;
    const uint32_t columnBase = uint32_t(motion.columnOffset) * stepX;
    const size_t rowBytes = size_t(w) * size_t(bytesPerPixel);
    // u never exceeds frameWidth - 1, v never frameHeight - 1 (the map caps them).
    parallelFor(w, 4096, [&](int64_t begin, int64_t end) {
        for (int64_t u = begin; u < end; ++u)
            obj->fRowStarts[u] = size_t(((uint32_t(u) * stepY + rowBase) >> 16) % h) * rowBytes;
    });
    parallelFor(h, 4096, [&](int64_t begin, int64_t end) {
        for (int64_t v = begin; v < end; ++v)
            obj->fColumnBytes[v] = (((uint32_t(v) * stepX + columnBase) >> 16) % w) * uint32_t(bytesPerPixel);
    });
}

uint32_t tubeRideProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob job;
    if (!prepareFrameData(obj, pFrameData, &job))
        return FF_FAIL;
    // The tube picture and the lookups are laid out for the instance's pixel size.
    const int bpp = bytesPerPixelFor(obj->videoInfo.bitDepth);
    if (job.bytesPerPixel != bpp) {
        reportError("Xol_Multi", "Error: No valid input data present");
        return FF_FAIL;
    }
    TubeRideObj* self = effectRecord<TubeRideObj>(obj);
    const TunnelMotion motion = advanceTunnelMotion(self);
    buildTunnelLookups(self, motion, bpp);

    const int fxLevel = levelOf(obj->params[kTubeFxAmount].value);
    const int64_t pixels = int64_t(job.width) * job.height;
    const size_t frameBytes = size_t(pixels) * size_t(bpp);
    // The fetches read all over the input, so the output may take the
    // pixels directly only when it lies apart from the input.
    const bool fused = !framesOverlap(job);
    TunnelRenderJob render{self->fTunnelMap, pixels,     self->fRowStarts, self->fColumnBytes,
                           job.input,        fused ? job.output : self->fEffectFrame, {}};
    if (fused && fxLevel <= 0) {
        // The cross-fade gives the input back; the tube is not drawn.
        copyFrameBytes(job.output, job.input, frameBytes);
        return FF_SUCCESS;
    }
    const Finish finish = fadeFinishFor(fused, fxLevel);
    if (fused)
        render.fade = fxAmountWeights(bpp, fxLevel);
    // Orientation 2 keeps the map's order; any other turns the picture by 180 degrees.
    const bool forward = obj->videoInfo.orientation == 2;
    if (bpp == 4)
        renderFinish<4>(render, forward, finish);
    else
        renderFinish<3>(render, forward, finish);
    if (!fused)
        applyFxAmount(job.output, job.input, self->fEffectFrame, job.width, job.height, bpp, fxLevel);
    return FF_SUCCESS;
}
