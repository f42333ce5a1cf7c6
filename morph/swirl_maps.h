// XolSwirler1's maps: a polar map, and maps pulled toward ten random
// attractor points (one unchanged, two turned into swirls).
#pragma once

#include "morph/morph_engine.h"

inline constexpr int kAttractorCount = 10;

struct AttractorPoint {
    double x, y;
};

// Ten points drawn from the 15-bit generator, x before y, point 0 first.
void scatterAttractorPoints(AttractorPoint points[kAttractorCount], const MorphGeometry& g);

// Serial: one running radius value carries from entry to entry.
void buildPolarMap(MorphMapEntry* map, const MorphGeometry& g);

void buildAttractorMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount]);
void buildSwirlMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount],
                   double distanceDivisor);
