// XolLumaPush1's instance record and the steps its declarations hook into
// the host interface.
#pragma once

#include <cstdint>

#include "host/host_interface.h"
#include "warp/lumapush_map.h"

struct LumaPushObj {
    PlugObj head;
    uint8_t* fEffectFrame;  // the pushed picture, when the output is the input
};

// fEffectFrame leads: it is released before the multi-frame record.
inline constexpr OwnedBlocks kLumaPushOwnedBlocks[] = {
    XOL_OWNED(LumaPushObj, fEffectFrame, 1),
};
inline constexpr uint32_t kLumaPushOwnedBlockRuns = sizeof kLumaPushOwnedBlocks / sizeof kLumaPushOwnedBlocks[0];

bool allocateLumaPushFrameBuffers(PlugObj* obj, int bytesPerPixel);
uint32_t lumaPushProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData);

constexpr PluginDecl makeLumaPushPluginDecl(PlugInfoStruct info, PlugExtendedInfoStruct extendedInfo,
                                            const ParamDef* paramDefs) {
    return PluginDecl{info,
                      extendedInfo,
                      kLumaPushParamCount,
                      paramDefs,
                      sizeof(LumaPushObj),
                      allocateLumaPushFrameBuffers,
                      nullptr,
                      lumaPushProcessFrameMulti,
                      kLumaPushOwnedBlocks,
                      kLumaPushOwnedBlockRuns,
                      true};  // a frame fails only in the checks, before any write
}
