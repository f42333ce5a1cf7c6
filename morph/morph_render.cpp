// Rendering through the current map: every picture pixel fetches a source
// pixel through the per-frame offset tables and is darkened by the entry's
// shade weight. Each case is its own loop, so the inner loop never tests a
// parameter. Every picture pixel is written once from read-only inputs, so
// the loop is split over the threads.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "morph/morph_steps.h"
#include "platform/wide_vectors.h"

namespace {

enum class Shading { None, Colour, ColourAndAlpha };

// Where a frame reads its map entries: the compact render map; the current
// map, stepped first (a morph runs); or the current map, copied on into the
// render map as it is read (the first frame after a morph).
enum class MapRead { Compact, Step, Refresh };

using Finish = FadeFinish;

struct RenderJob {
    const RenderEntry* map;
    // While the map morphs: the entries stepped and read instead of map.
    MorphMapEntry* current;
    const MorphMapEntry* target;
    // The render map that a refreshing frame writes.
    RenderEntry* refreshed;
    int morphRate;
    int64_t entryCount;
    const uint32_t* columnOffsets;  // byte offset of each index-table column
    const size_t* rowOffsets;       // byte offset of each index-table row
    const uint8_t* source;
    uint8_t* picture;
    int shadeLevel;
    int alphaShadeLevel;
    const uint8_t* fadeInput;
    BlendWeights fade;
    MapRead mapRead;
    bool wide;  // AVX2 loops
};

inline int shadeFactor(int16_t shade, int level) {
    return ((int32_t(shade) * level) >> 8) + 255 - level;
}

inline uint8_t shaded(uint8_t c, int factor) {
    return uint8_t((c * factor) >> 8);
}

// Source pixels are scattered over the frame: the addresses of a run of
// pixels are found and requested one run ahead of their use, so the memory
// latency overlaps the work on the run before.
constexpr int64_t kRunLength = 32;
constexpr int64_t kPrefetchRuns = 4;

// Requests the cache lines of a run of entries.
template <typename Entry>
inline void prefetchEntries(const Entry* entries, int forWriting) {
    const char* bytes = reinterpret_cast<const char*>(entries);
    for (size_t b = 0; b < kRunLength * sizeof(Entry); b += 64) {
        if (forWriting)
            __builtin_prefetch(bytes + b, 1);
        else
            __builtin_prefetch(bytes + b, 0);
    }
}

// The shade weight of map entry `index`.
template <MapRead M>
inline int16_t shadeAt(const RenderJob& job, int64_t index) {
    return M == MapRead::Compact ? job.map[index].shade : job.current[index].shade;
}

// Finds (and while morphing, first steps) the entries of picture pixels
// begin .. begin + count - 1; a refreshing frame also stores them into the
// render map.
template <bool Forward, MapRead M, bool Wide>
void locateRun(const RenderJob& job, int64_t begin, int64_t count, const uint8_t** from) {
    const RenderEntry* const map = job.map;
    const uint32_t* const columns = job.columnOffsets;
    const size_t* const rows = job.rowOffsets;
    const uint8_t* const source = job.source;
    const int64_t last = job.entryCount - 1;
    // The entries of a run a few runs on are requested now: runs walk
    // backward in one orientation, which the hardware does not foresee.
    const int64_t ahead = Forward ? begin + kPrefetchRuns * kRunLength
                                  : last - begin - (kPrefetchRuns + 1) * kRunLength + 1;
    if (ahead >= 0 && ahead + kRunLength <= job.entryCount) {
        if constexpr (M == MapRead::Step) {
            prefetchEntries(job.current + ahead, 1);
            prefetchEntries(job.target + ahead, 0);
        } else if constexpr (M == MapRead::Refresh) {
            prefetchEntries(job.current + ahead, 0);
            prefetchEntries(job.refreshed + ahead, 1);
        } else {
            prefetchEntries(map + ahead, 0);
        }
    }
    if constexpr (M == MapRead::Step) {
        const int64_t first = Forward ? begin : last - begin - count + 1;
        if constexpr (Wide)
            morphEntriesWide(job.current, job.target, first, first + count, job.morphRate);
        else
            morphEntriesBaseline(job.current, job.target, first, first + count, job.morphRate);
    }
    for (int64_t k = 0; k < count; ++k) {
        const int64_t index = Forward ? begin + k : last - begin - k;
        const RenderEntry e = M == MapRead::Compact ? map[index] : renderEntryOf(job.current[index]);
        if constexpr (M == MapRead::Refresh)
            job.refreshed[index] = e;
        const uint8_t* s = source + rows[e.positionY] + columns[e.positionX];
        __builtin_prefetch(s);
        from[k] = s;
    }
}

template <int P, Shading S, bool Forward, Finish F, MapRead M>
inline void renderPixel(const RenderJob& job, int64_t i, const uint8_t* s) {
    const int64_t last = job.entryCount - 1;
    uint8_t px[P];
    if constexpr (S == Shading::None) {
        std::memcpy(px, s, P);
    } else {
        const int16_t shade = shadeAt<M>(job, Forward ? i : last - i);
        const int f = shadeFactor(shade, job.shadeLevel);
        px[0] = shaded(s[0], f);
        px[1] = shaded(s[1], f);
        px[2] = shaded(s[2], f);
        if constexpr (P == 4)
            px[3] = S == Shading::ColourAndAlpha ? shaded(s[3], shadeFactor(shade, job.alphaShadeLevel)) : s[3];
    }
    uint8_t* d = job.picture + size_t(i) * P;
    if constexpr (F == Finish::Blend) {
        const uint8_t* in = job.fadeInput + size_t(i) * P;
        for (int c = 0; c < P; ++c)
            d[c] = blendChannel(in[c], job.fade.a[c], px[c], job.fade.b[c]);
    } else {
        if constexpr (F == Finish::FullFade && P == 4)
            px[3] = job.fadeInput[size_t(i) * P + 3];
        std::memcpy(d, px, P);
    }
}

inline int32_t load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Shade factors of four entries, each in the low half of its 32-bit lane:
// ((shade * level) >> 8) + 255 - level.
inline __m128i shadeFactors(__m128i shades, int level) {
    const __m128i product = _mm_madd_epi16(shades, _mm_set1_epi32(level));
    return _mm_add_epi32(_mm_srai_epi32(product, 8), _mm_set1_epi32(255 - level));
}

// Per-channel factors of two pixels from two per-pixel factor vectors
// (colour and fourth byte), for the 16-bit lanes of those pixels.
inline __m128i channelFactors(__m128i colour, __m128i fourth) {
    const __m128i colourLanes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(colour, 0), 0);
    const __m128i fourthLanes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(fourth, 0), 0);
    const __m128i fourthMask = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    return _mm_or_si128(_mm_andnot_si128(fourthMask, colourLanes), _mm_and_si128(fourthMask, fourthLanes));
}

// (c * factor) >> 8 kept to its low byte, for 8 channels: the low 16 bits
// of the product hold exactly the bits that byte takes.
inline __m128i shadeChannels(__m128i channels, __m128i factors) {
    return _mm_srli_epi16(_mm_mullo_epi16(channels, factors), 8);
}

// Four 4-byte pixels at once: picture pixels i..i+3 from the source pixels
// `from` points at. Gives the bytes of renderPixel.
template <Shading S, bool Forward, Finish F, MapRead M>
inline void renderFourPixels(const RenderJob& job, int64_t i, const uint8_t* const* from) {
    __m128i px = _mm_setr_epi32(load32(from[0]), load32(from[1]), load32(from[2]), load32(from[3]));
    if constexpr (S != Shading::None) {
        const int64_t last = job.entryCount - 1;
        auto shade = [&](int k) { return int32_t(uint16_t(shadeAt<M>(job, Forward ? i + k : last - i - k))); };
        const __m128i shades = _mm_setr_epi32(shade(0), shade(1), shade(2), shade(3));
        const __m128i colour = shadeFactors(shades, job.shadeLevel);
        // A factor of 256 keeps the fourth byte as it is.
        const __m128i fourth = S == Shading::ColourAndAlpha ? shadeFactors(shades, job.alphaShadeLevel)
                                                            : _mm_set1_epi32(256);
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = shadeChannels(_mm_unpacklo_epi8(px, zero),
                                          channelFactors(_mm_unpacklo_epi32(colour, colour),
                                                         _mm_unpacklo_epi32(fourth, fourth)));
        const __m128i high = shadeChannels(_mm_unpackhi_epi8(px, zero),
                                           channelFactors(_mm_unpackhi_epi32(colour, colour),
                                                          _mm_unpackhi_epi32(fourth, fourth)));
        px = _mm_packus_epi16(low, high);
    }
    uint8_t* d = job.picture + size_t(i) * 4;
    if constexpr (F == Finish::FullFade) {
        const __m128i fourthBytes = _mm_set1_epi32(int32_t(0xFF000000u));
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.fadeInput + size_t(i) * 4));
        px = _mm_or_si128(_mm_andnot_si128(fourthBytes, px), _mm_and_si128(fourthBytes, in));
    }
    if constexpr (F == Finish::Blend) {
        alignas(16) uint8_t rendered[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(rendered), px);
        const uint8_t* in = job.fadeInput + size_t(i) * 4;
        for (int c = 0; c < 16; ++c)
            d[c] = blendChannel(in[c], job.fade.a[c & 3], rendered[c], job.fade.b[c & 3]);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), px);
    }
}

// Eight 4-byte pixels at once in 256-bit vectors: the steps of
// renderFourPixels in each 128-bit half, so the same bytes.
template <Shading S, bool Forward, Finish F, MapRead M>
__attribute__((target("avx2"))) inline void renderEightPixels(const RenderJob& job, int64_t i,
                                                               const uint8_t* const* from) {
    __m256i px = _mm256_setr_epi32(load32(from[0]), load32(from[1]), load32(from[2]), load32(from[3]),
                                   load32(from[4]), load32(from[5]), load32(from[6]), load32(from[7]));
    if constexpr (S != Shading::None) {
        const int64_t last = job.entryCount - 1;
        auto shade = [&](int k) { return int32_t(uint16_t(shadeAt<M>(job, Forward ? i + k : last - i - k))); };
        const __m256i shades =
            _mm256_setr_epi32(shade(0), shade(1), shade(2), shade(3), shade(4), shade(5), shade(6), shade(7));
        const __m256i colour = _mm256_add_epi32(
            _mm256_srai_epi32(_mm256_madd_epi16(shades, _mm256_set1_epi32(job.shadeLevel)), 8),
            _mm256_set1_epi32(255 - job.shadeLevel));
        // A factor of 256 keeps the fourth byte as it is.
        const __m256i fourth =
            S == Shading::ColourAndAlpha
                ? _mm256_add_epi32(
                      _mm256_srai_epi32(_mm256_madd_epi16(shades, _mm256_set1_epi32(job.alphaShadeLevel)), 8),
                      _mm256_set1_epi32(255 - job.alphaShadeLevel))
                : _mm256_set1_epi32(256);
        const __m256i fourthMask = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i colourLow = _mm256_unpacklo_epi32(colour, colour), colourHigh = _mm256_unpackhi_epi32(colour, colour);
        const __m256i fourthLow = _mm256_unpacklo_epi32(fourth, fourth), fourthHigh = _mm256_unpackhi_epi32(fourth, fourth);
        const __m256i factorsLow =
            _mm256_blendv_epi8(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(colourLow, 0), 0),
                               _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fourthLow, 0), 0), fourthMask);
        const __m256i factorsHigh =
            _mm256_blendv_epi8(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(colourHigh, 0), 0),
                               _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fourthHigh, 0), 0), fourthMask);
        const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), factorsLow), 8);
        const __m256i high = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), factorsHigh), 8);
        px = _mm256_packus_epi16(low, high);
    }
    uint8_t* d = job.picture + size_t(i) * 4;
    if constexpr (F == Finish::FullFade) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.fadeInput + size_t(i) * 4));
        px = _mm256_blendv_epi8(px, in, _mm256_set1_epi32(int32_t(0xFF000000u)));
    }
    if constexpr (F == Finish::Blend) {
        alignas(32) uint8_t rendered[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(rendered), px);
        const uint8_t* in = job.fadeInput + size_t(i) * 4;
        for (int c = 0; c < 32; ++c)
            d[c] = blendChannel(in[c], job.fade.a[c & 3], rendered[c], job.fade.b[c & 3]);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), px);
    }
}

// A run of 4-byte pixels, eight at a time, then four, then one by one.
template <Shading S, bool Forward, Finish F, MapRead M>
__attribute__((target("avx2"))) void renderRunWide(const RenderJob& job, int64_t begin, int64_t count,
                                                    const uint8_t* const* from) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8)
        renderEightPixels<S, Forward, F, M>(job, begin + k, from + k);
    for (; k + 4 <= count; k += 4)
        renderFourPixels<S, Forward, F, M>(job, begin + k, from + k);
    for (; k < count; ++k)
        renderPixel<4, S, Forward, F, M>(job, begin + k, from[k]);
}

template <int P, Shading S, bool Forward, Finish F, MapRead M>
void renderRun(const RenderJob& job, int64_t begin, int64_t count, const uint8_t* const* from) {
    int64_t k = 0;
    if constexpr (P == 4) {
        for (; k + 4 <= count; k += 4)
            renderFourPixels<S, Forward, F, M>(job, begin + k, from + k);
    }
    for (; k < count; ++k)
        renderPixel<P, S, Forward, F, M>(job, begin + k, from[k]);
}

// Each block steps and renders only the entries of its own pixels. Wide:
// the AVX2 step and, for 4-byte pixels, the AVX2 pixel loop.
template <int P, Shading S, bool Forward, Finish F, MapRead M, bool Wide>
void renderPixels(const RenderJob& job, int64_t begin, int64_t end) {
    const uint8_t* from[2][kRunLength];
    int current = 0;
    locateRun<Forward, M, Wide>(job, begin, std::min(kRunLength, end - begin), from[current]);
    for (int64_t run = begin; run < end; run += kRunLength) {
        const int64_t next = run + kRunLength;
        if (next < end)
            locateRun<Forward, M, Wide>(job, next, std::min(kRunLength, end - next), from[current ^ 1]);
        if constexpr (Wide && P == 4)
            renderRunWide<S, Forward, F, M>(job, run, std::min(kRunLength, end - run), from[current]);
        else
            renderRun<P, S, Forward, F, M>(job, run, std::min(kRunLength, end - run), from[current]);
        current ^= 1;
    }
}

template <int P, Shading S, bool Forward, Finish F, MapRead M>
void renderBlocks(const RenderJob& job) {
    if (job.wide)
        parallelFor(job.entryCount, kEntriesPerBlock,
                    [&](int64_t begin, int64_t end) { renderPixels<P, S, Forward, F, M, true>(job, begin, end); });
    else
        parallelFor(job.entryCount, kEntriesPerBlock,
                    [&](int64_t begin, int64_t end) { renderPixels<P, S, Forward, F, M, false>(job, begin, end); });
}

template <int P, Shading S, bool Forward, Finish F>
void renderCase(const RenderJob& job) {
    switch (job.mapRead) {
    case MapRead::Compact: return renderBlocks<P, S, Forward, F, MapRead::Compact>(job);
    case MapRead::Step: return renderBlocks<P, S, Forward, F, MapRead::Step>(job);
    case MapRead::Refresh: return renderBlocks<P, S, Forward, F, MapRead::Refresh>(job);
    }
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

// Byte offsets of the index tables' entries: columns of `step` bytes, rows
// of `rowBytes`. In quarter size a map pixel stands for a 4 x 4 block of the
// input; its top-left input pixel is read.
void fillOffsetTables(MorphObj* obj, const MorphGeometry& g, int bytesPerPixel) {
    const size_t scale = g.quarterSizeMode ? 4 : 1;
    const uint32_t step = uint32_t(scale) * uint32_t(bytesPerPixel);
    const size_t rowBytes = scale * size_t(obj->head.videoInfo.frameWidth) * size_t(bytesPerPixel);
    for (int32_t j = 0; j < 4 * g.mapWidth; ++j)
        obj->fFrameColumnOffsets[j] = uint32_t(obj->fFrameIndexX[j]) * step;
    for (int32_t j = 0; j < 4 * g.mapHeight; ++j)
        obj->fFrameRowOffsets[j] = size_t(obj->fFrameIndexY[j]) * rowBytes;
}

}  // namespace

void renderThroughMap(MorphObj* obj, const MorphGeometry& g, const uint8_t* source, int bytesPerPixel,
                      const MorphStep& step, const FusedFade* fusedFade) {
    const int64_t entryCount = int64_t(g.mapWidth) * g.mapHeight;
    const int morphRate = step.target ? step.rate : 0;
    const bool refresh = morphRate == 0 && obj->renderMapStale;
    // From here on the render map is behind the current map while a morph
    // runs, and up to date after the first frame without a step.
    obj->renderMapStale = morphRate != 0;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) {
        // Any other pixel size renders nothing and the picture keeps its
        // pixels, but the map still takes its step.
        if (morphRate != 0)
            parallelFor(entryCount, kEntriesPerBlock, [&](int64_t begin, int64_t end) {
                morphEntries(obj->fCurrentMap, step.target, begin, end, morphRate);
            });
        else if (refresh)
            parallelFor(entryCount, kEntriesPerBlock,
                        [&](int64_t begin, int64_t end) { refreshRenderMap(obj, begin, end); });
        return;
    }
    fillOffsetTables(obj, g, bytesPerPixel);
    const ParamSlot* p = obj->head.params;
    RenderJob job;
    job.map = obj->fRenderMap;
    job.current = obj->fCurrentMap;
    job.target = step.target;
    job.morphRate = morphRate;
    job.entryCount = entryCount;
    job.columnOffsets = obj->fFrameColumnOffsets;
    job.rowOffsets = obj->fFrameRowOffsets;
    job.source = source;
    job.picture = fusedFade ? fusedFade->output : obj->fEffectFrame;
    job.shadeLevel = int16_t(levelOf(p[kShadeAmount].value));
    job.alphaShadeLevel = int16_t(levelOf(p[kAlphaShade].value));
    job.fadeInput = fusedFade ? source : nullptr;
    job.fade = fusedFade ? fxAmountWeights(bytesPerPixel, fusedFade->fxLevel) : BlendWeights{};
    job.wide = wideVectorsChosen();
    job.refreshed = obj->fRenderMap;
    job.mapRead = morphRate != 0 ? MapRead::Step : refresh ? MapRead::Refresh : MapRead::Compact;

    const uint32_t orientation = obj->head.videoInfo.orientation;
    const bool forward = orientation == 2 || orientation == 0x1010000;
    const Finish finish = fadeFinishFor(fusedFade != nullptr, fusedFade ? fusedFade->fxLevel : 0);
    const bool shade = job.shadeLevel > 0, shadeAlpha = job.alphaShadeLevel > 0;
    if (bytesPerPixel == 4) {
        if (!shade)
            renderFinish<4, Shading::None>(job, forward, finish);
        else if (!shadeAlpha)
            renderFinish<4, Shading::Colour>(job, forward, finish);
        else
            renderFinish<4, Shading::ColourAndAlpha>(job, forward, finish);
    } else {
        if (!shade)
            renderFinish<3, Shading::None>(job, forward, finish);
        else
            renderFinish<3, Shading::Colour>(job, forward, finish);
    }
}
