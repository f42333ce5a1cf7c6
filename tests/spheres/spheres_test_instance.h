// A XolSpheres1 instance made by the effect's own set-up and driven without
// dlopen, with a scripted random source for exact offset grids.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/random15.h"
#include "spheres/spheres_engine.h"
#include "tools/host_lib/ff_host.h"

inline constexpr PluginDecl kSpheresTestDecl =
    makeSpheresPluginDecl(makePlugInfo("tsph", "SpheresUnderTest"), makeExtendedInfo(1, "", ""));

// A scripted generator: draw n answers scriptValue(n); draws are counted.
struct ScriptedDraws {
    static inline int64_t count = 0;
    static inline int (*value)(int64_t n) = nullptr;
    static int draw() { return value(count++); }
};

// Replaces the generator for the lifetime of the object.
struct ScriptedRandom {
    Random15Source previous;
    explicit ScriptedRandom(int (*value)(int64_t)) {
        ScriptedDraws::count = 0;
        ScriptedDraws::value = value;
        previous = setRandom15Source(ScriptedDraws::draw);
    }
    ~ScriptedRandom() { setRandom15Source(previous); }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;
};

// 16384 always: every offset component is 0.
inline int drawMiddle(int64_t) {
    return 16384;
}

struct SpheresInstance {
    SpheresObj* obj = nullptr;
    int width, height, bytesPerPixel;

    SpheresInstance(int w, int h, int bpp = 4) : width(w), height(h), bytesPerPixel(bpp) {
        const VideoInfoStruct vi{uint32_t(w), uint32_t(h), bpp == 4 ? 2u : 1u, 1};
        obj = reinterpret_cast<SpheresObj*>(initPlugObj(&kSpheresTestDecl, &vi));
    }
    ~SpheresInstance() {
        if (obj)
            deInstantiate(&obj->head);
    }
    SpheresInstance(const SpheresInstance&) = delete;
    SpheresInstance& operator=(const SpheresInstance&) = delete;

    void set(SpheresParam p, float value) { obj->head.params[p].value = value; }
    size_t frameBytes() const { return size_t(width) * height * bytesPerPixel; }
    std::vector<uint8_t> accumulator() const { return {obj->fAccumulator, obj->fAccumulator + frameBytes()}; }
    // Every node of every current grid at (dx, dy) = (0, 0).
    void zeroOffsets() {
        for (WobbleField& f : obj->wobbleFields)
            std::memset(f.fCurrent, 0, kWobbleNodes * sizeof(WobbleNode));
    }
    const uint8_t* accumulatorPixel(int x, int y) const {
        return obj->fAccumulator + (size_t(y) * width + x) * bytesPerPixel;
    }

    // One frame through the effect with a host's multi-frame record.
    uint32_t frame(const uint8_t* input, uint8_t* output, int slotBytesPerPixel = 0) {
        HostFrameRecord r;
        makeHostFrameRecord(&r, input, output, width, height, slotBytesPerPixel ? slotBytesPerPixel : bytesPerPixel);
        return spheresProcessFrameMulti(&obj->head, &r.record);
    }
    // One frame of `input` into an output of its own; empty when it fails.
    std::vector<uint8_t> frameOf(const std::vector<uint8_t>& input) {
        std::vector<uint8_t> output(input.size());
        return frame(input.data(), output.data()) == FF_SUCCESS ? output : std::vector<uint8_t>{};
    }
};
