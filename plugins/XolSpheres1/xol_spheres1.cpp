// XolSpheres1: the picture as three layers of translucent circles.
#include "spheres/spheres_engine.h"

namespace {

constexpr PluginDecl kDecl = makeSpheresPluginDecl(
    makePlugInfo("qx2a", "XolSpheres1"),
    makeExtendedInfo(894, "Input is turned into translucent circles/spheres",
                     "XolSpheres1 - Version 3.x - Copyright the XolSpheres authors, all rights reserved"));

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
