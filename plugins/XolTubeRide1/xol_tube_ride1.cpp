// XolTubeRide1: the input as the texture of a bent tube that the viewer
// travels through, drawn from a built-in view of the tube.
#include "warp/tunnel_effect.h"

namespace {

constexpr ParamDef kParamDefs[kTubeParamCount] = {
    makeParamDef("Scale X", 1.0f),         makeParamDef("Scale Y", 1.0f),
    makeParamDef("Offset X", 0.34f),       makeParamDef("Offset Y", 0.27f),
    makeParamDef("Rotate1 Cos X", 0.144f), makeParamDef("Rotate1 Sin Y", 0.2f),
    makeParamDef("Rotate2 Cos X", 0.168f), makeParamDef("Rotate2 Sin Y", 0.3f),
    makeParamDef("Translate X", 0.43f),    makeParamDef("Translate Y", 0.23f),
    makeParamDef("FX Amount", 1.0f),
};

// The tube picture goes first, as the host releases it before the frame record.
constexpr OwnedBlocks kOwnedBlocks[] = {
    XOL_OWNED(TubeRideObj, fEffectFrame, 1),
    XOL_OWNED(TubeRideObj, fTunnelMap, 1),
    XOL_OWNED(TubeRideObj, fRowStarts, 1),
    XOL_OWNED(TubeRideObj, fColumnBytes, 1),
};

constexpr PluginDecl kDecl = {
    makePlugInfo("qx16", "XolTubeRide1"),
    makeExtendedInfo(886,
                     "Turns the input into another classic demo effect, the ride through a tunnel: once done by "
                     "palette switching, here an offset into the video input with a fixed look and shape",
                     "XolTubeRide1 - Version 3.x - Copyright the XolTubeRide authors, all rights reserved"),
    kTubeParamCount,
    kParamDefs,
    sizeof(TubeRideObj),
    allocateTunnelFrame,
    setupTunnelInstance,
    tubeRideProcessFrameMulti,
    kOwnedBlocks,
    sizeof kOwnedBlocks / sizeof kOwnedBlocks[0],
    true,  // a frame fails only in the checks, before any write
};

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
