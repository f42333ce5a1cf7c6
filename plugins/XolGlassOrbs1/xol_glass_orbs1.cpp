// XolGlassOrbs1: glass lenses drifting in 3-D over the picture, each
// magnifying what lies under it.
#include "warp/lens/lens_field.h"

namespace {

constexpr PluginDecl kDecl = makeGlassOrbsPluginDecl(
    makePlugInfo("qw4e", "XolGlassOrbs1"),
    makeExtendedInfo(887, "Back to the golden age of the demo scene - now through glass lenses!",
                     "XolGlassOrbs1 - Version 3.x - Copyright the XolGlassOrbs authors, all rights reserved"));

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
