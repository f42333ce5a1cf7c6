// One frame of the morph engine up to the rendering: target selection, the
// morph of the current map, motion, and the per-frame index tables.
#include <immintrin.h>

#include <cmath>

#include "morph/map_entry.h"
#include "morph/morph_steps.h"
#include "platform/wide_vectors.h"

int targetIndexFor(float v) {
    int index = v <= 0.25f ? 1 : 2;
    if (v > 0.5f)
        index = 3;
    if (v > 0.75f)
        index = 4;
    return index;
}

float selectTargetMap(MorphObj* obj, const MorphMapEntry** target) {
    const int index = targetIndexFor(obj->head.params[kSwirlerMap].value);
    *target = obj->fTargetMaps[obj->spec->targetSlotForIndex[index]];
    if (index != obj->targetIndex) {
        obj->targetIndex = index;
        return 0.0f;
    }
    return obj->morphProgress;
}

// Products are formed wide and keep their low 32 bits, so a difference of
// any size behaves as in 32-bit arithmetic without overflow.
static inline int32_t stepToward(int32_t current, int32_t target, int32_t rate) {
    const uint32_t product = uint32_t(int64_t(target) - int64_t(current)) * uint32_t(rate);
    return int32_t(uint32_t(current) + uint32_t(int32_t(product) >> 8));
}

// Low 32 bits of d * rate in each 32-bit lane, for a rate below 65536 held
// in every 16-bit lane: the low half's full product plus the high half's low
// product moved up.
static inline __m128i productLow32(__m128i d, __m128i rate) {
    return _mm_add_epi32(_mm_mullo_epi16(d, rate), _mm_slli_epi32(_mm_mulhi_epu16(d, rate), 16));
}

// One morph step on four 32-bit lanes of map entries: coordinate lanes as
// stepToward; in shade lanes (set in shadeLanes) the low half is the shade
// and the high half, the entry's padding, stays as it is.
static inline __m128i stepLanes(__m128i current, __m128i target, __m128i shadeLanes, __m128i rate) {
    auto shadeValues = [&](__m128i v) {
        const __m128i shade = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        return _mm_or_si128(_mm_andnot_si128(shadeLanes, v), _mm_and_si128(shadeLanes, shade));
    };
    const __m128i c = shadeValues(current), t = shadeValues(target);
    const __m128i stepped = _mm_add_epi32(c, _mm_srai_epi32(productLow32(_mm_sub_epi32(t, c), rate), 8));
    const __m128i kept = _mm_and_si128(shadeLanes, _mm_set1_epi32(int32_t(0xFFFF0000u)));
    return _mm_or_si128(_mm_andnot_si128(kept, stepped), _mm_and_si128(kept, current));
}

// Entries the vector loops leave, one at a time.
static void morphEntriesOneByOne(MorphMapEntry* current, const MorphMapEntry* target, int64_t begin, int64_t end,
                                 int morphRate) {
    for (int64_t i = begin; i < end; ++i) {
        MorphMapEntry& e = current[i];
        const MorphMapEntry& g = target[i];
        e.srcX = stepToward(e.srcX, g.srcX, morphRate);
        e.srcY = stepToward(e.srcY, g.srcY, morphRate);
        e.shade = int16_t(e.shade + ((int32_t(g.shade) - int32_t(e.shade)) * morphRate >> 8));
    }
}

void morphEntriesBaseline(MorphMapEntry* current, const MorphMapEntry* target, int64_t begin, int64_t end,
                          int morphRate) {
    static_assert(sizeof(MorphMapEntry) == 12, "four entries are three 16-byte vectors");
    const __m128i rate = _mm_set1_epi16(int16_t(morphRate));
    // Four entries are the lanes x y s x | y s x y | s x y s.
    const __m128i shadeLanes[3] = {_mm_setr_epi32(0, 0, -1, 0), _mm_setr_epi32(0, -1, 0, 0),
                                   _mm_setr_epi32(-1, 0, 0, -1)};
    int64_t i = begin;
    for (; i + 4 <= end; i += 4) {
        __m128i* c = reinterpret_cast<__m128i*>(current + i);
        const __m128i* t = reinterpret_cast<const __m128i*>(target + i);
        for (int v = 0; v < 3; ++v)
            _mm_storeu_si128(c + v, stepLanes(_mm_loadu_si128(c + v), _mm_loadu_si128(t + v), shadeLanes[v], rate));
    }
    morphEntriesOneByOne(current, target, i, end, morphRate);
}

// One morph step on eight 32-bit lanes of map entries, the shade lanes marked
// in kShadeLanes: as stepLanes, with a 32-bit multiply that keeps the low half.
template <int kShadeLanes>
__attribute__((target("avx2"))) static inline __m256i stepLanesWide(__m256i current, __m256i target, __m256i rate) {
    const __m256i c = _mm256_blend_epi32(current, _mm256_srai_epi32(_mm256_slli_epi32(current, 16), 16), kShadeLanes);
    const __m256i t = _mm256_blend_epi32(target, _mm256_srai_epi32(_mm256_slli_epi32(target, 16), 16), kShadeLanes);
    const __m256i stepped = _mm256_add_epi32(c, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(t, c), rate), 8));
    // Shade lanes keep their high half, the entry's padding.
    return _mm256_blend_epi32(stepped, _mm256_blend_epi16(stepped, current, 0xAA), kShadeLanes);
}

// The same step eight entries at a time in 256-bit vectors.
__attribute__((target("avx2"))) void morphEntriesWide(MorphMapEntry* current, const MorphMapEntry* target,
                                                       int64_t begin, int64_t end, int morphRate) {
    const __m256i rate = _mm256_set1_epi32(morphRate);
    int64_t i = begin;
    // Eight entries are the lanes x y s x y s x y | s x y s x y s x |
    // y s x y s x y s.
    for (; i + 8 <= end; i += 8) {
        __m256i* c = reinterpret_cast<__m256i*>(current + i);
        const __m256i* t = reinterpret_cast<const __m256i*>(target + i);
        _mm256_storeu_si256(c, stepLanesWide<0x24>(_mm256_loadu_si256(c), _mm256_loadu_si256(t), rate));
        _mm256_storeu_si256(c + 1, stepLanesWide<0x49>(_mm256_loadu_si256(c + 1), _mm256_loadu_si256(t + 1), rate));
        _mm256_storeu_si256(c + 2, stepLanesWide<0x92>(_mm256_loadu_si256(c + 2), _mm256_loadu_si256(t + 2), rate));
    }
    morphEntriesBaseline(current, target, i, end, morphRate);
}

void morphEntries(MorphMapEntry* current, const MorphMapEntry* target, int64_t begin, int64_t end, int morphRate) {
    if (wideVectorsChosen())
        morphEntriesWide(current, target, begin, end, morphRate);
    else
        morphEntriesBaseline(current, target, begin, end, morphRate);
}

void refreshRenderMap(MorphObj* obj, int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i)
        obj->fRenderMap[i] = renderEntryOf(obj->fCurrentMap[i]);
}

int morphStepRate(MorphObj* obj, int64_t count, float t) {
    const float blend = obj->head.params[kMapBlend].value;
    const int morphRate = levelOf(blend);
    t = t + blend * (1.0f - t);
    obj->morphProgress = t;
    // A rate of 0 leaves every entry as it is.
    if (!(t < 0.99f) || count <= 0)
        return 0;
    return morphRate;
}

static double scrolled(double scroll, int zoomLevel, float transpose, double size) {
    const double s = scroll + (double(zoomLevel + 1) * 24.0) * (0.5 - double(transpose));
    if (s >= size)
        return s - size;
    if (s < 0.0)
        return s + size;
    return s;
}

MorphMotion advanceMotion(MorphObj* obj, const MorphGeometry& g) {
    const ParamSlot* p = obj->head.params;
    MorphMotion m;
    m.zoomLevelX = int((1.0f - p[kScaleX].value) * 31.0f);
    m.zoomLevelY = int((1.0f - p[kScaleY].value) * 31.0f);
    obj->phaseX += double(p[kCosXSinX].value) * 0.03125;
    obj->phaseY += double(p[kSinYSinY].value) * 0.03125;
    obj->scrollX = scrolled(obj->scrollX, m.zoomLevelX, p[kTransposeX].value, g.geomWidth);
    obj->scrollY = scrolled(obj->scrollY, m.zoomLevelY, p[kTransposeY].value, g.geomHeight);
    const double sinX = std::sin(obj->phaseX);
    const double shiftX = (double(p[kOffsetX].value) + (std::cos(obj->phaseX) * 4.0) * sinX) * g.geomWidth + obj->scrollX;
    const double shiftY = (double(p[kOffsetY].value) + (4.0 * sinX) * std::sin(obj->phaseY)) * g.geomHeight + obj->scrollY;
    m.shiftX = wrapShift(shiftX, g.geomWidth);
    m.shiftY = wrapShift(shiftY, g.geomHeight);
    return m;
}

static void fillIndexTable(int32_t* table, const int32_t* zoom, int32_t mapSize, int32_t shift) {
    for (int32_t j = 0; j < 4 * mapSize; ++j) {
        int32_t v = zoom[j] + shift;
        if (v >= mapSize)
            v -= mapSize;
        if (v < 0)
            v += mapSize;
        table[j] = v;
    }
}

void buildFrameIndexTables(MorphObj* obj, const MorphGeometry& g, const MorphMotion& m) {
    fillIndexTable(obj->fFrameIndexX, obj->fZoomTablesX[m.zoomLevelX], g.mapWidth, int32_t(m.shiftX));
    fillIndexTable(obj->fFrameIndexY, obj->fZoomTablesY[m.zoomLevelY], g.mapHeight, int32_t(m.shiftY));
}

uint32_t morphProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob job;
    if (!prepareFrameData(obj, pFrameData, &job))
        return FF_FAIL;
    MorphObj* self = effectRecord<MorphObj>(obj);
    const MorphGeometry g = morphGeometryFor(obj->videoInfo);

    MorphStep step;
    const float progress = selectTargetMap(self, &step.target);
    step.rate = morphStepRate(self, int64_t(g.mapWidth) * g.mapHeight, progress);
    const MorphMotion motion = advanceMotion(self, g);
    buildFrameIndexTables(self, g, motion);

    const int fxLevel = levelOf(obj->params[kFxAmount].value);
    const bool overlapping = framesOverlap(job);
    // At full size, with separate input and output and a pixel size the
    // cross-fade handles, render and cross-fade are one pass.
    if (!g.quarterSizeMode && !overlapping && (job.bytesPerPixel == 3 || job.bytesPerPixel == 4)) {
        const FusedFade fade{job.output, fxLevel};
        renderThroughMap(self, g, job.input, job.bytesPerPixel, step, &fade);
        return FF_SUCCESS;
    }
    renderThroughMap(self, g, job.input, job.bytesPerPixel, step);
    uint8_t* effect = self->fEffectFrame;
    if (g.quarterSizeMode) {
        const int status = upscaleQuarterFrame(self, g, job.bytesPerPixel);
        if (status != 0)
            return uint32_t(status);
        effect = self->fUpscaledFrame;
    }
    applyFxAmount(job.output, job.input, effect, job.width, job.height, job.bytesPerPixel, fxLevel);
    return FF_SUCCESS;
}
