// XolSpheres1: the picture as three layers of translucent circles.
#include "spheres/spheres_engine.h"

namespace {

// The warp of the layers, or the copy of their sum, writes every output
// byte, after the checks, which are the only way a frame fails.
constexpr PluginDecl kDecl = withOutputWrites(
    makeSpheresPluginDecl(
        makePlugInfo("qx2a", "XolSpheres1"),
        makeExtendedInfo(894, "Input is turned into translucent circles/spheres",
                         "XolSpheres1 - Version 3.x - Copyright the XolSpheres authors, all rights reserved")),
    OutputWrites{true, true});

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
