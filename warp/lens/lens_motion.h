// The lens cloud's motion: a random scatter into the box, then one step of
// attraction dynamics per drawing frame.
#pragma once

#include "warp/lens/lens_field.h"

// Throws all lenses and then the attractors to random places in the box of
// edge cloudSpan and gives every lens a random velocity; sets fLensesReady.
// Runs on the calling thread, so the layout does not depend on threads.
void scatterLenses(GlassOrbsObj* obj, float cloudSpan);

// One motion step of lenses 0 .. activeLensCount - 1.
void moveLenses(GlassOrbsObj* obj, float cloudSpan, float stepScale);
