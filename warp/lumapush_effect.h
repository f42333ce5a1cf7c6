// XolLumaPush1's instance record and the steps its declarations hook into
// the host interface.
#pragma once

#include <cstdint>

#include "host/host_interface.h"
#include "warp/lumapush_map.h"

struct LumaPushObj {
    PlugObj head;
    uint8_t* fEffectFrame;  // the pushed picture, when the output is the input
    LumaMapEntry* fLumaMap;  // entries of the bands in work, rebuilt before every use
};

// fEffectFrame leads: it is released before the multi-frame record.
inline constexpr OwnedBlocks kLumaPushOwnedBlocks[] = {
    XOL_OWNED(LumaPushObj, fEffectFrame, 1),
    XOL_OWNED(LumaPushObj, fLumaMap, 1),
};
inline constexpr uint32_t kLumaPushOwnedBlockRuns = sizeof kLumaPushOwnedBlocks / sizeof kLumaPushOwnedBlocks[0];

bool allocateLumaPushFrameBuffers(PlugObj* obj, int bytesPerPixel);
bool allocateLumaMap(PlugObj* obj);
uint32_t lumaPushProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData);

constexpr PluginDecl makeLumaPushPluginDecl(PlugInfoStruct info, PlugExtendedInfoStruct extendedInfo,
                                            const ParamDef* paramDefs) {
    return PluginDecl{info,
                      extendedInfo,
                      kLumaPushParamCount,
                      paramDefs,
                      sizeof(LumaPushObj),
                      allocateLumaPushFrameBuffers,
                      allocateLumaMap,
                      lumaPushProcessFrameMulti,
                      kLumaPushOwnedBlocks,
                      kLumaPushOwnedBlockRuns};
}
