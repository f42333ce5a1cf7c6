// A lens-field instance made by the effect's own set-up, driven directly.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/host_lib/ff_host.h"
#include "warp/lens/lens_field.h"

// The effect's own declaration with a test identity, so initPlugObj runs the real set-up.
inline constexpr PluginDecl kLensTestDecl =
    makeGlassOrbsPluginDecl(makePlugInfo("tlen", "LensUnderTest"), makeExtendedInfo(1, "", ""));

struct LensInstance {
    GlassOrbsObj* obj = nullptr;
    int width, height, bytesPerPixel;

    LensInstance(int w, int h, int bpp = 4) : width(w), height(h), bytesPerPixel(bpp) {
        // Four-byte pixels ask for depth 2 and anything else for depth 1.
        const VideoInfoStruct vi{uint32_t(w), uint32_t(h), bpp == 4 ? 2u : 1u, 1};
        obj = reinterpret_cast<GlassOrbsObj*>(initPlugObj(&kLensTestDecl, &vi));
    }
    // Only an instance that creation actually returned is destroyed.
    ~LensInstance() {
        if (obj)
            deInstantiate(&obj->head);
    }
    // Copies are deleted so the object is destroyed only once.
    LensInstance(const LensInstance&) = delete;
    LensInstance& operator=(const LensInstance&) = delete;

    // Writes the parameter slot directly, with no host call; obj must not be null.
    void set(LensParam p, float value) { obj->head.params[p].value = value; }
    LensFrameValues values() const { return lensFrameValues(obj->head.params, width, height); }

    // One frame with a host's multi-frame record.
    uint32_t frame(const uint8_t* input, uint8_t* output) {
        HostFrameRecord r;
        makeHostFrameRecord(&r, input, output, width, height, bytesPerPixel);
        return glassOrbsProcessFrameMulti(&obj->head, &r.record);
    }
};
