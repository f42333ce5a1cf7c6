// XolSwirler1: the morph engine over a polar map, two swirl maps and an
// attractor map, all built when an instance is created.
#include "morph/morph_engine.h"
#include "morph/swirl_maps.h"

namespace {

struct Swirler1Obj {
    MorphObj morph;
    AttractorPoint attractorPoints[kAttractorCount];
};

// Each random map gets ten fresh points, drawn just before it is built.
bool buildSwirler1Maps(MorphObj* obj, const MorphGeometry& g) {
    AttractorPoint* points = reinterpret_cast<Swirler1Obj*>(obj)->attractorPoints;
    if (!buildPolarMap(obj->fTargetMaps[0], g))
        return false;
    scatterAttractorPoints(points, g);
    buildSwirlMap(obj->fTargetMaps[1], g, points, 10.0);
    scatterAttractorPoints(points, g);
    buildSwirlMap(obj->fTargetMaps[2], g, points, 1.0);
    resetMotionState(obj);
    scatterAttractorPoints(points, g);
    buildAttractorMap(obj->fCurrentMap, g, points);
    return true;
}

// "Swirler Map" indexes 1 and 2 share the polar map.
constexpr MorphPluginSpec kSwirler1Spec = {3, {0, 0, 0, 1, 2}, buildSwirler1Maps};

constexpr PluginDecl kDecl = makeMorphPluginDecl(
    makePlugInfo("qx0v", "XolSwirler1"),
    makeExtendedInfo(915, "Morph with 4 different predefined maps and options to control them - variation 1",
                     "XolSwirler1 - Version 3.x - Copyright the XolSwirler authors, all rights reserved"),
    sizeof(Swirler1Obj), setupMorphInstanceFor<kSwirler1Spec>);

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
