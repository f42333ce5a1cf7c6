// XolBulge1: the morph engine over radial bulge maps about the frame centre.
#include "morph/bulge_maps.h"
#include "morph/morph_engine.h"

namespace {

bool buildBulge1Maps(MorphObj* obj, const MorphGeometry& g) {
    const BulgeGeometry bulge = bulgeGeometryFor(g);
    for (int slot = 0; slot < 3; ++slot)
        buildBulgeMap(obj->fTargetMaps[slot], kBulgeTargetRows[slot], g, bulge);
    resetMotionState(obj);
    buildBulgeMap(obj->fCurrentMap, kBulgeStartRow, g, bulge);
    return true;
}

// "Swirler Map" indexes 1 and 2 share the first target.
constexpr MorphPluginSpec kBulge1Spec = {3, {0, 0, 0, 1, 2}, buildBulge1Maps};

constexpr PluginDecl kDecl = makeMorphPluginDecl(
    makePlugInfo("qx0b", "XolBulge1"),
    makeExtendedInfo(900, "Semi-fixed displacement map morphing whole input (Note: not a general fisheye lens)",
                     "XolBulge1 - Version 3.x - Copyright the XolBulge authors, all rights reserved"),
    sizeof(MorphObj), setupMorphInstanceFor<kBulge1Spec>);

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
