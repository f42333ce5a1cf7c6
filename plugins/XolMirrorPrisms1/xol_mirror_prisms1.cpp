// XolMirrorPrisms1: the picture folded into rotating mirrored wedges.
#include "warp/prism_effect.h"

namespace {

// The nine prism parameters with their defaults. Translate, offset, Weirdify and 2nd Offset start
// at 0.5; Angle Multiply, Multiply and Rotation start at 0.
constexpr ParamDef kParamDefs[kPrismParamCount] = {
    makeParamDef("Angle Multiply", 0.0f), makeParamDef("Translate X", 0.5f), makeParamDef("Translate Y", 0.5f),
    makeParamDef("Multiply", 0.0f),       makeParamDef("Weirdify", 0.5f),    makeParamDef("Rotation", 0.0f),
    makeParamDef("Offset X", 0.5f),       makeParamDef("Offset Y", 0.5f),    makeParamDef("2nd Offset", 0.5f),
};

// Joins the code, name and description with the parameter table into the prism declaration.
constexpr PluginDecl kDecl = makePrismPluginDecl(
    makePlugInfo("qx2b", "XolMirrorPrisms1"),
    makeExtendedInfo(882, "MirrorPrisms - Vantorelle style",
                     "XolMirrorPrisms1 - Version 3.x - Copyright the XolMirrorPrisms authors, all rights reserved"),
    kParamDefs);

}  // namespace

// Defines the plug-in entry from kDecl.
XOL_DEFINE_PLUGMAIN(kDecl)
