// XolSwirler2: the morph engine over four closed-form swirl maps.
#include "morph/morph_engine.h"
#include "morph/swirl2_maps.h"

namespace {

// Fills the three target maps and then the current map from closed-form functions, resetting the
// motion state between them. Nothing here can fail, so it always returns true.
bool buildSwirler2Maps(MorphObj* obj, const MorphGeometry& g) {
    buildV2Map(obj->fTargetMaps[0], radialWaveMap, g);
    buildV2Map(obj->fTargetMaps[1], sineChirpMap, g);
    buildV2Map(obj->fTargetMaps[2], phaseWaveMap, g);
    resetMotionState(obj);
    buildV2Map(obj->fCurrentMap, spiralRippleMap, g);
    return true;
}

// "Swirler Map" indexes 1 and 2 share the radial wave.
constexpr MorphPluginSpec kSwirler2Spec = {3, {0, 0, 0, 1, 2}, buildSwirler2Maps};

// The instance is a bare MorphObj, since these maps need no stored points alongside it.
constexpr PluginDecl kDecl = makeMorphPluginDecl(
    makePlugInfo("qx0W", "XolSwirler2"),
    makeExtendedInfo(909, "Morph with 4 different predefined maps and options to control them - variation 2",
                     "XolSwirler2 - Version 3.x - Copyright the XolSwirler authors, all rights reserved"),
    sizeof(MorphObj), setupMorphInstanceFor<kSwirler2Spec>);

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
