// XolSwirler2's maps: four closed-form swirls of each map pixel's offset
// from the map centre. No random numbers: a frame size gives one map set.
#pragma once

#include "morph/morph_engine.h"

enum V2MapFormula { spiralRippleMap, radialWaveMap, sineChirpMap, phaseWaveMap };

// Fills the first mapWidth x mapHeight entries of one map, rows over the
// threads; every entry has the shade weight 255.
void buildV2Map(MorphMapEntry* map, V2MapFormula formula, const MorphGeometry& g);
