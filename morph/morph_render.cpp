// Rendering through the current map: every picture pixel fetches a source
// pixel through the per-frame index tables and is darkened by the entry's
// shade weight. Each case is its own loop, so the inner loop never tests a
// parameter. Every picture pixel is written once from read-only inputs, so
// the loop is split over the OpenMP threads with the same bytes as one pass.
#include <algorithm>
#include <cstring>

#include "morph/morph_steps.h"

namespace {

enum class Shading { None, Colour, ColourAndAlpha };

struct RenderJob {
    const RenderEntry* map;
    int64_t entryCount;
    const int32_t* indexX;
    const int32_t* indexY;
    const uint8_t* source;
    size_t sourceRowPixels;  // pixels between source rows
    size_t sourceScale;      // 1 at full size, 4 in quarter size
    uint8_t* picture;
    int shadeLevel;
    int alphaShadeLevel;
    // Fused cross-fade: picture pixel i is blended with input pixel i.
    const uint8_t* fadeInput;
    BlendWeights fade;
};

inline int shadeFactor(int16_t shade, int level) {
    return ((int32_t(shade) * level) >> 8) + 255 - level;
}

inline uint8_t shaded(uint8_t c, int factor) {
    return uint8_t((c * factor) >> 8);
}

template <int P>
inline const uint8_t* sourcePixel(const RenderJob& job, const RenderEntry& e) {
    const size_t cx = size_t(job.indexX[e.positionX]) * job.sourceScale;
    const size_t cy = size_t(job.indexY[e.positionY]) * job.sourceScale;
    return job.source + (cy * job.sourceRowPixels + cx) * P;
}

// Source pixels are scattered over the frame, so each is requested this many
// pixels ahead of its use to overlap the memory latency.
constexpr int64_t kPrefetchDistance = 24;

template <int P, Shading S, bool Forward, bool Fade>
void renderPixels(const RenderJob& job, int64_t begin, int64_t end) {
    const int64_t last = job.entryCount - 1;
    for (int64_t i = begin; i < end; ++i) {
        const int64_t ahead = i + kPrefetchDistance;
        if (ahead < end)
            __builtin_prefetch(sourcePixel<P>(job, job.map[Forward ? ahead : last - ahead]));
        const RenderEntry& e = job.map[Forward ? i : last - i];
        const uint8_t* s = sourcePixel<P>(job, e);
        uint8_t px[P];
        if constexpr (S == Shading::None) {
            std::memcpy(px, s, P);
        } else {
            const int f = shadeFactor(e.shade, job.shadeLevel);
            px[0] = shaded(s[0], f);
            px[1] = shaded(s[1], f);
            px[2] = shaded(s[2], f);
            if constexpr (P == 4)
                px[3] = S == Shading::ColourAndAlpha ? shaded(s[3], shadeFactor(e.shade, job.alphaShadeLevel)) : s[3];
        }
        uint8_t* d = job.picture + size_t(i) * P;
        if constexpr (Fade) {
            const uint8_t* in = job.fadeInput + size_t(i) * P;
            for (int c = 0; c < P; ++c)
                d[c] = blendChannel(in[c], job.fade.a[c], px[c], job.fade.b[c]);
        } else {
            std::memcpy(d, px, P);
        }
    }
}

template <int P, Shading S, bool Forward, bool Fade>
void renderCase(const RenderJob& job) {
    constexpr int64_t kBlock = 4096;
    const int64_t blocks = (job.entryCount + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(static)
    for (int64_t b = 0; b < blocks; ++b)
        renderPixels<P, S, Forward, Fade>(job, b * kBlock, std::min(job.entryCount, (b + 1) * kBlock));
}

template <int P, Shading S>
void renderWalk(const RenderJob& job, bool forward) {
    const bool fade = job.fadeInput != nullptr;
    if (forward)
        fade ? renderCase<P, S, true, true>(job) : renderCase<P, S, true, false>(job);
    else
        fade ? renderCase<P, S, false, true>(job) : renderCase<P, S, false, false>(job);
}

}  // namespace

void renderThroughMap(MorphObj* obj, const MorphGeometry& g, const uint8_t* source, int bytesPerPixel,
                      const FusedFade* fusedFade) {
    const ParamSlot* p = obj->head.params;
    RenderJob job;
    job.map = obj->fRenderMap;
    job.entryCount = int64_t(g.mapWidth) * g.mapHeight;
    job.indexX = obj->fFrameIndexX;
    job.indexY = obj->fFrameIndexY;
    job.source = source;
    job.sourceRowPixels = obj->head.videoInfo.frameWidth;
    // In quarter size a map pixel stands for a 4 x 4 block of the input; its
    // top-left input pixel is read.
    job.sourceScale = g.quarterSizeMode ? 4 : 1;
    job.picture = fusedFade ? fusedFade->output : obj->fEffectFrame;
    job.shadeLevel = int16_t(levelOf(p[kShadeAmount].value));
    job.alphaShadeLevel = int16_t(levelOf(p[kAlphaShade].value));
    job.fadeInput = fusedFade ? source : nullptr;
    job.fade = fusedFade ? fxAmountWeights(bytesPerPixel, fusedFade->fxLevel) : BlendWeights{};

    const uint32_t orientation = obj->head.videoInfo.orientation;
    const bool forward = orientation == 2 || orientation == 0x1010000;
    const bool shade = job.shadeLevel > 0, shadeAlpha = job.alphaShadeLevel > 0;
    if (bytesPerPixel == 4) {
        if (!shade)
            renderWalk<4, Shading::None>(job, forward);
        else if (!shadeAlpha)
            renderWalk<4, Shading::Colour>(job, forward);
        else
            renderWalk<4, Shading::ColourAndAlpha>(job, forward);
    } else if (bytesPerPixel == 3) {
        if (!shade)
            renderWalk<3, Shading::None>(job, forward);
        else
            renderWalk<3, Shading::Colour>(job, forward);
    }
    // Any other pixel size renders nothing; the picture keeps its pixels.
}
