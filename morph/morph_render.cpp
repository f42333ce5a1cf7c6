// Rendering through the current map: every picture pixel fetches a source
// pixel through the per-frame index tables and is darkened by the entry's
// shade weight. Each case is its own loop, so the inner loop never tests a
// parameter. Every picture pixel is written once from read-only inputs, so
// the loop is split over the OpenMP threads.
#include <cstring>

#include "morph/morph_steps.h"

namespace {

enum class Shading { None, Colour, ColourAndAlpha };

// Where a rendered pixel goes: into the picture as it is, or cross-faded
// with the input pixel at its own position (a full fade keeps only the
// input's fourth byte).
enum class Finish { Picture, FullFade, Blend };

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
    const uint8_t* fadeInput;
    BlendWeights fade;
};

inline int shadeFactor(int16_t shade, int level) {
    return ((int32_t(shade) * level) >> 8) + 255 - level;
}

inline uint8_t shaded(uint8_t c, int factor) {
    return uint8_t((c * factor) >> 8);
}

// Source pixels are scattered over the frame, so each is requested this many
// pixels ahead of its use to overlap the memory latency.
constexpr int64_t kPrefetchDistance = 24;

template <int P, Shading S, bool Forward, Finish F>
void renderPixels(const RenderJob& job, int64_t begin, int64_t end) {
    // Locals, so that the byte stores below cannot make the compiler reload them.
    const RenderEntry* const map = job.map;
    const int32_t* const indexX = job.indexX;
    const int32_t* const indexY = job.indexY;
    const uint8_t* const source = job.source;
    const size_t rowPixels = job.sourceRowPixels, scale = job.sourceScale;
    uint8_t* const picture = job.picture;
    const uint8_t* const fadeInput = job.fadeInput;
    const int shadeLevel = job.shadeLevel, alphaShadeLevel = job.alphaShadeLevel;
    const BlendWeights fade = job.fade;
    const int64_t last = job.entryCount - 1;
    auto sourcePixel = [&](const RenderEntry& e) {
        const size_t cx = size_t(indexX[e.positionX]) * scale;
        const size_t cy = size_t(indexY[e.positionY]) * scale;
        return source + (cy * rowPixels + cx) * P;
    };

    for (int64_t i = begin; i < end; ++i) {
        const int64_t ahead = i + kPrefetchDistance;
        if (ahead < end)
            __builtin_prefetch(sourcePixel(map[Forward ? ahead : last - ahead]));
        const RenderEntry e = map[Forward ? i : last - i];
        const uint8_t* s = sourcePixel(e);
        uint8_t px[P];
        if constexpr (S == Shading::None) {
            std::memcpy(px, s, P);
        } else {
            const int f = shadeFactor(e.shade, shadeLevel);
            px[0] = shaded(s[0], f);
            px[1] = shaded(s[1], f);
            px[2] = shaded(s[2], f);
            if constexpr (P == 4)
                px[3] = S == Shading::ColourAndAlpha ? shaded(s[3], shadeFactor(e.shade, alphaShadeLevel)) : s[3];
        }
        uint8_t* d = picture + size_t(i) * P;
        if constexpr (F == Finish::Blend) {
            const uint8_t* in = fadeInput + size_t(i) * P;
            for (int c = 0; c < P; ++c)
                d[c] = blendChannel(in[c], fade.a[c], px[c], fade.b[c]);
        } else {
            if constexpr (F == Finish::FullFade && P == 4)
                px[3] = fadeInput[size_t(i) * P + 3];
            std::memcpy(d, px, P);
        }
    }
}

template <int P, Shading S, bool Forward, Finish F>
void renderCase(const RenderJob& job) {
    parallelFor(job.entryCount, kEntriesPerBlock,
                 [&](int64_t begin, int64_t end) { renderPixels<P, S, Forward, F>(job, begin, end); });
}

template <int P, Shading S, Finish F>
void renderWalk(const RenderJob& job, bool forward) {
    if (forward)
        renderCase<P, S, true, F>(job);
    else
        renderCase<P, S, false, F>(job);
}

template <int P, Shading S>
void renderFinish(const RenderJob& job, bool forward, Finish finish) {
    switch (finish) {
    case Finish::Picture: return renderWalk<P, S, Finish::Picture>(job, forward);
    case Finish::FullFade: return renderWalk<P, S, Finish::FullFade>(job, forward);
    case Finish::Blend: return renderWalk<P, S, Finish::Blend>(job, forward);
    }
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
    const Finish finish = !fusedFade ? Finish::Picture : fusedFade->fxLevel >= 255 ? Finish::FullFade : Finish::Blend;
    const bool shade = job.shadeLevel > 0, shadeAlpha = job.alphaShadeLevel > 0;
    if (bytesPerPixel == 4) {
        if (!shade)
            renderFinish<4, Shading::None>(job, forward, finish);
        else if (!shadeAlpha)
            renderFinish<4, Shading::Colour>(job, forward, finish);
        else
            renderFinish<4, Shading::ColourAndAlpha>(job, forward, finish);
    } else if (bytesPerPixel == 3) {
        if (!shade)
            renderFinish<3, Shading::None>(job, forward, finish);
        else
            renderFinish<3, Shading::Colour>(job, forward, finish);
    }
    // Any other pixel size renders nothing; the picture keeps its pixels.
}
