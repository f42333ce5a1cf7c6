// The one choice of vector width every effect with an AVX2 path follows:
// made once when the library loads, from what this CPU runs. Both widths
// give the same bytes; tests turn the wide paths off and on to compare them.
#pragma once

// Whether this CPU runs AVX2.
bool wideVectorsAvailable();
// Whether the effects use their AVX2 paths now.
bool wideVectorsChosen();
// Tests only: use the wide paths (where available) or the baseline ones.
void setWideVectorsForTesting(bool wide);
