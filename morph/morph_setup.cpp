// Instance set-up shared by the morph plug-ins: size mode, buffers, maps
// and zoom tables.
#include <algorithm>
#include <cstdint>

#include "morph/morph_steps.h"
#include "platform/memory.h"
#include "platform/parallel_loop.h"

// The map is a quarter of the frame on each side once the longer side exceeds 4096. The map sides
// are truncated, but the geometric sides are exact. For example, 4097 x 10 gives a 1024 x 2 map, a
// 1024.25 x 2.5 geometry and a centre of 512.125, 1.25.
MorphGeometry morphGeometryFor(const VideoInfoStruct& videoInfo) {
    const int32_t width = int32_t(videoInfo.frameWidth), height = int32_t(videoInfo.frameHeight);
    MorphGeometry g{};
    g.quarterSizeMode = std::max(width, height) > 4096;
    g.mapWidth = g.quarterSizeMode ? width / 4 : width;
    g.mapHeight = g.quarterSizeMode ? height / 4 : height;
    g.geomWidth = g.quarterSizeMode ? double(width) * 0.25 : double(width);
    g.geomHeight = g.quarterSizeMode ? double(height) * 0.25 : double(height);
    g.centreX = 0.5 * g.geomWidth;
    g.centreY = 0.5 * g.geomHeight;
    return g;
}

bool allocateMorphFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    MorphObj* self = effectRecord<MorphObj>(obj);
    const VideoInfoStruct& vi = obj->videoInfo;
    // Sides the engine cannot index, and quarter-size sides too short to
    // leave a map pixel, are refused here rather than failing every frame.
    // A frame with a side of 0 needs no map pixel: it builds and draws nothing.
    if (vi.frameWidth > kMaxMorphSide || vi.frameHeight > kMaxMorphSide)
        return false;
    const MorphGeometry g = morphGeometryFor(vi);
    const bool emptyFrame = vi.frameWidth == 0 || vi.frameHeight == 0;
    // In quarter size a side under 4 truncates to a map side of 0. For example, 8000 x 3 gives
    // mapHeight 0 and is refused here.
    if (!emptyFrame && (g.mapWidth < 1 || g.mapHeight < 1))
        return false;
    // Both buffers are requested in this order, and a null from either makes the call return
    // false.
    self->fEffectFrame = allocateFrameBuffer(obj, bytesPerPixel);
    if (!self->fEffectFrame)
        return false;
    self->fUpscaledFrame = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fUpscaledFrame != nullptr;
}

// Zeroes the phases and scroll offsets, so the next motion step starts from rest.
void resetMotionState(MorphObj* obj) {
    obj->phaseX = obj->phaseX2 = obj->phaseY = obj->phaseY2 = 0.0;
    obj->scrollX = obj->scrollY = 0.0;
}

static bool allocateMorphMaps(MorphObj* obj) {
    // The current and target maps hold one entry per frame pixel, even in quarter size where the
    // map has only mapWidth x mapHeight pixels.
    const size_t entries = size_t(obj->head.videoInfo.frameWidth) * obj->head.videoInfo.frameHeight;
    obj->fCurrentMap = static_cast<MorphMapEntry*>(alignedAllocArray(entries, sizeof(MorphMapEntry)));
    if (!obj->fCurrentMap)
        return false;
    preferLargePages(obj->fCurrentMap, entries * sizeof(MorphMapEntry));
    // The spec, set by setupMorphInstance before this runs, gives how many target maps to
    // allocate. Allocation stops at the first failure.
    for (int i = 0; i < obj->spec->targetMapCount; ++i) {
        obj->fTargetMaps[i] = static_cast<MorphMapEntry*>(alignedAllocArray(entries, sizeof(MorphMapEntry)));
        if (!obj->fTargetMaps[i])
            return false;
        preferLargePages(obj->fTargetMaps[i], entries * sizeof(MorphMapEntry));
    }
    return true;
}

// Entry j of level L: floor(j * (L + 1) / 4) mod mapSize.
void buildZoomTable(int32_t* table, int32_t mapSize, int level) {
    // product carries j * (level + 1) by addition. With mapSize 10 and level 1, j = 7 gives 14 / 4
    // = 3, and j = 25 gives 50 / 4 = 12, which wraps to 2. At level 0 the quotient stays below
    // mapSize, so nothing wraps.
    int32_t product = 0;
    for (int32_t j = 0; j < 4 * mapSize; ++j, product += level + 1) {
        int32_t q = product / 4;
        table[j] = q >= mapSize ? int32_t(int64_t(q) % mapSize) : q;
    }
}

static bool buildZoomTables(MorphObj* obj, const MorphGeometry& g) {
    for (int level = 0; level < kZoomLevels; ++level) {
        // All tables are allocated before any is filled, so the parallel fill below never meets a
        // null table.
        obj->fZoomTablesX[level] = static_cast<int32_t*>(alignedAllocArray(4 * size_t(g.mapWidth), sizeof(int32_t)));
        obj->fZoomTablesY[level] = static_cast<int32_t*>(alignedAllocArray(4 * size_t(g.mapHeight), sizeof(int32_t)));
        if (!obj->fZoomTablesX[level] || !obj->fZoomTablesY[level])
            return false;
    }
    // Every table stands alone: one per block, over the threads.
    parallelFor(2 * kZoomLevels, 1, [&](int64_t begin, int64_t end) {
        for (int64_t t = begin; t < end; ++t) {
            // Tasks 0 .. kZoomLevels - 1 fill the X tables, and the rest fill the Y tables of the
            // same levels.
            const int level = int(t % kZoomLevels);
            if (t < kZoomLevels)
                buildZoomTable(obj->fZoomTablesX[level], g.mapWidth, level);
            else
                buildZoomTable(obj->fZoomTablesY[level], g.mapHeight, level);
        }
    });
    return true;
}

bool setupMorphInstance(PlugObj* obj, const MorphPluginSpec* spec) {
    MorphObj* self = effectRecord<MorphObj>(obj);
    // The spec is stored first because allocateMorphMaps reads its target map count.
    self->spec = spec;
    const MorphGeometry g = morphGeometryFor(obj->videoInfo);
    // The maps must exist before the spec's buildMaps fills them.
    if (!allocateMorphMaps(self) || !spec->buildMaps(self, g) || !buildZoomTables(self, g))
        return false;
    self->fFrameIndexX = static_cast<int32_t*>(alignedAllocArray(4 * size_t(g.mapWidth), sizeof(int32_t)));
    self->fFrameIndexY = static_cast<int32_t*>(alignedAllocArray(4 * size_t(g.mapHeight), sizeof(int32_t)));
    self->fFrameColumnOffsets = static_cast<uint32_t*>(alignedAllocArray(4 * size_t(g.mapWidth), sizeof(uint32_t)));
    self->fFrameRowOffsets = static_cast<size_t*>(alignedAllocArray(4 * size_t(g.mapHeight), sizeof(size_t)));
    const size_t built = size_t(g.mapWidth) * size_t(g.mapHeight);
    // Unlike the current map, the render map has only map-size entries.
    self->fRenderMap = static_cast<RenderEntry*>(alignedAllocArray(built, sizeof(RenderEntry)));
    if (!self->fFrameIndexX || !self->fFrameIndexY || !self->fFrameColumnOffsets || !self->fFrameRowOffsets ||
        !self->fRenderMap)
        return false;
    preferLargePages(self->fRenderMap, built * sizeof(RenderEntry));
    // The render map is copied from the current map that buildMaps just filled, so it starts up to
    // date and renderMapStale can be cleared.
    parallelFor(int64_t(built), kEntriesPerBlock,
                [&](int64_t begin, int64_t end) { refreshRenderMap(self, begin, end); });
    self->renderMapStale = false;
    self->morphProgress = 0.0f;
    self->targetIndex = 0;
    return true;
}
