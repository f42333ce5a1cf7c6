// XolMesmeric1: the morph engine over four polar pattern maps, each "Swirler
// Map" quarter its own target; the start map is the fourth pattern.
#include "morph/morph_engine.h"
#include "morph/polar_pattern_maps.h"

namespace {

// Fills the four targets with the four polar patterns, all scaled by one half diagonal of the
// frame. resetMotionState runs before the current map is rebuilt, and that map is the rise-return
// pattern, so the morph starts on target 3's shape.
bool buildMesmeric1Maps(MorphObj* obj, const MorphGeometry& g) {
    const double halfDiagonal = halfDiagonalOf(g);
    buildPolarPatternMap(obj->fTargetMaps[0], PolarPattern::linearPolarMap, g, halfDiagonal);
    buildPolarPatternMap(obj->fTargetMaps[1], PolarPattern::doubleFoldPolarMap, g, halfDiagonal);
    buildPolarPatternMap(obj->fTargetMaps[2], PolarPattern::sineSwellPolarMap, g, halfDiagonal);
    buildPolarPatternMap(obj->fTargetMaps[3], PolarPattern::riseReturnPolarMap, g, halfDiagonal);
    resetMotionState(obj);
    buildPolarPatternMap(obj->fCurrentMap, PolarPattern::riseReturnPolarMap, g, halfDiagonal);
    return true;
}

// Four targets. The five entries give the target for each "Swirler Map" index, and the first two
// entries both name target 0.
constexpr MorphPluginSpec kMesmeric1Spec = {4, {0, 0, 1, 2, 3}, buildMesmeric1Maps};

// The instance size is sizeof(MorphObj), and the setup function is specialised on this spec.
constexpr PluginDecl kDecl = makeMorphPluginDecl(
    makePlugInfo("qw40", "XolMesmeric1"),
    makeExtendedInfo(917, "The ultimate mesmerising mirrored tunnel trip: your video spun into rings and rays",
                     "XolMesmeric1 - Version 3.x - Copyright the XolMesmeric authors, all rights reserved"),
    sizeof(MorphObj), setupMorphInstanceFor<kMesmeric1Spec>);

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
