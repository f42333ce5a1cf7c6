// A morph instance made by the engine's own set-up, with maps simple enough
// to reason about: the current map points every map pixel at itself, and
// target slot s at the pixel 7(s + 1) columns right and 3(s + 1) rows down
// with the shade weight 255 - 60s.
#pragma once

#include <cstdint>
#include <vector>

#include "morph/map_entry.h"
#include "morph/morph_engine.h"
#include "morph/morph_steps.h"
#include "platform/wide_vectors.h"
#include "tools/host_lib/ff_host.h"

// Runs entryAt(x, y, &entry) for every map pixel, rows over the threads.
template <typename EntryAt>
void runMapRegion(MorphMapEntry* map, int32_t mapWidth, int32_t mapHeight, const EntryAt& entryAt) {
    runMapRows(map, mapWidth, mapHeight, [&](int32_t y, MorphMapEntry* row) {
        for (int32_t x = 0; x < mapWidth; ++x)
            entryAt(x, y, &row[x]);
    });
}

inline bool buildShiftedMaps(MorphObj* obj, const MorphGeometry& g) {
    for (int s = 0; s < 3; ++s) {
        runMapRegion(obj->fTargetMaps[s], g.mapWidth, g.mapHeight, [&](int32_t x, int32_t y, MorphMapEntry* e) {
            encodeMapEntry(e, x + 7.0 * (s + 1), y + 3.0 * (s + 1), int16_t(255 - 60 * s), g.geomWidth,
                           g.geomHeight);
        });
    }
    resetMotionState(obj);
    runMapRegion(obj->fCurrentMap, g.mapWidth, g.mapHeight, [&](int32_t x, int32_t y, MorphMapEntry* e) {
        encodeMapEntry(e, x, y, 255, g.geomWidth, g.geomHeight);
    });
    return true;
}

inline constexpr MorphPluginSpec kShiftedMapsSpec = {3, {0, 0, 0, 1, 2}, buildShiftedMaps};

inline constexpr PluginDecl kShiftedMapsDecl = makeMorphPluginDecl(
    makePlugInfo("tmor", "MorphUnderTest"), makeExtendedInfo(1, "", ""), sizeof(MorphObj),
    [](PlugObj* obj) { return setupMorphInstance(obj, &kShiftedMapsSpec); });

// plugMain of a library made of the test declarations, called in the process.
inline PluginInfoRecords shiftedMapsRecords = {kShiftedMapsDecl.info, kShiftedMapsDecl.extendedInfo};
inline FFMixed callShiftedMaps(uint32_t code, FFMixed argument, FFInstanceID instance) {
    return dispatchPlugMain(&kShiftedMapsDecl, &shiftedMapsRecords, code, argument, instance);
}

struct MorphInstance {
    MorphObj* obj = nullptr;
    MorphGeometry geometry{};
    int width, height, bytesPerPixel;

    MorphInstance(int w, int h, int bpp = 4, uint32_t orientation = 2)
        : width(w), height(h), bytesPerPixel(bpp) {
        const VideoInfoStruct vi{uint32_t(w), uint32_t(h), bpp == 4 ? 2u : 1u, orientation};
        obj = reinterpret_cast<MorphObj*>(initPlugObj(&kShiftedMapsDecl, &vi));
        geometry = morphGeometryFor(vi);
    }
    ~MorphInstance() {
        if (obj)
            deInstantiate(&obj->head);
    }
    MorphInstance(const MorphInstance&) = delete;
    MorphInstance& operator=(const MorphInstance&) = delete;

    PlugObj* head() { return &obj->head; }
    void set(MorphParam p, float value) { obj->head.params[p].value = value; }
    size_t frameBytes() const { return size_t(width) * height * bytesPerPixel; }

    // One frame through the engine with a host's multi-frame record.
    uint32_t frame(const uint8_t* input, uint8_t* output) {
        HostFrameRecord r;
        makeHostFrameRecord(&r, input, output, width, height, bytesPerPixel);
        return morphProcessFrameMulti(head(), &r.record);
    }
};

// Restores the engine's load-time choice of vector width when a test ends.
struct WideVectorsChoice {
    const bool saved = wideVectorsChosen();
    ~WideVectorsChoice() { setWideVectorsForTesting(saved); }
};

// The vector widths this CPU can run: the 128-bit loops, and AVX2 where
// present.
inline std::vector<bool> availableVectorWidths() {
    return wideVectorsAvailable() ? std::vector<bool>{false, true} : std::vector<bool>{false};
}
