// XolLumaPush1: pixels pushed along the brightness differences of the input.
#include "warp/lumapush_effect.h"

namespace {

// Names and default values for the effect's parameters, one entry for each index up to
// kLumaPushParamCount.
constexpr ParamDef kParamDefs[kLumaPushParamCount] = {
    makeParamDef("Strength", 0.51f),
    makeParamDef("FineTune", 0.55f),
    makeParamDef("Invert", 1.0f),
    makeParamDef("FX Amount", 1.0f),
};

// Joins the plug-in's code and name, its description and the parameter table into the luma-push
// declaration.
constexpr PluginDecl kDecl = makeLumaPushPluginDecl(
    makePlugInfo("qx1r", "XolLumaPush1"),
    makeExtendedInfo(914, "Input brightness makes pixels displaced. TIP: use with blurred input",
                     "XolLumaPush1 - Version 3.x - Copyright the XolLumaPush authors, all rights reserved"),
    kParamDefs);

}  // namespace

// Defines the plug-in entry from kDecl.
XOL_DEFINE_PLUGMAIN(kDecl)
