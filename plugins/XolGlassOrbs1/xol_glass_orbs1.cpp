// XolGlassOrbs1: glass lenses drifting in 3-D over the picture, each
// magnifying what lies under it.
#include "warp/lens/lens_field.h"

namespace {

// Every row is copied or resampled into the output, after the checks,
// which are the only way a frame fails.
constexpr PluginDecl kDecl = withOutputWrites(
    makeGlassOrbsPluginDecl(
        makePlugInfo("qw4e", "XolGlassOrbs1"),
        makeExtendedInfo(887, "Back to the golden age of the demo scene - now through glass lenses!",
                         "XolGlassOrbs1 - Version 3.x - Copyright the XolGlassOrbs authors, all rights reserved")),
    OutputWrites{true, true});

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
