// XolMirrorPrisms1's instance record and the steps its declarations hook
// into the host interface.
#pragma once

#include <cstdint>

#include "host/host_interface.h"
#include "warp/prism_render.h"

struct PrismObj {
    PlugObj head;
    uint8_t* fEffectFrame;  // keeps the pixels a frame's walk does not reach
    const uint16_t* fAngleTable;      // shared by every instance
    const SinCosEntry* fSinCosTable;  // shared by every instance
    SinCosEntry* fRotationTable;  // the frame's rotation for every direction
    int64_t* fWalkRowStarts;  // one entry per frame row
    RotationInputs fRotationBuiltFor;  // what fRotationTable holds, once fRotationReady
    uint8_t fRotationReady;
};

// fEffectFrame leads: it is released before the multi-frame record.
inline constexpr OwnedBlocks kPrismOwnedBlocks[] = {
    XOL_OWNED(PrismObj, fEffectFrame, 1),
    XOL_OWNED(PrismObj, fRotationTable, 2),
};
inline constexpr uint32_t kPrismOwnedBlockRuns = sizeof kPrismOwnedBlocks / sizeof kPrismOwnedBlocks[0];

bool allocatePrismFrameBuffers(PlugObj* obj, int bytesPerPixel);
bool buildPrismTables(PlugObj* obj);
uint32_t prismProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData);

constexpr PluginDecl makePrismPluginDecl(PlugInfoStruct info, PlugExtendedInfoStruct extendedInfo,
                                         const ParamDef* paramDefs) {
    return PluginDecl{info,
                      extendedInfo,
                      kPrismParamCount,
                      paramDefs,
                      sizeof(PrismObj),
                      allocatePrismFrameBuffers,
                      buildPrismTables,
                      prismProcessFrameMulti,
                      kPrismOwnedBlocks,
                      kPrismOwnedBlockRuns,
                      true};  // a frame fails only in the checks, before any write
}
