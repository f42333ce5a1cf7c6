// XolMesmeric1's maps: polar patterns in which the distance to the centre
// chooses the source column and the angle around it the source row, so the
// picture is bent into rings and rays.
#pragma once

#include "morph/morph_engine.h"

// The radial profiles; each also has its own shade curve.
enum class PolarPattern {
    linearPolarMap,      // the rings sweep the source width once, centre to corner
    doubleFoldPolarMap,  // rises, folds back at half the radius, climbs to twice the width
    sineSwellPolarMap,   // a strongly magnified strip of the source
    riseReturnPolarMap,  // rises and returns to the first column at the corners
};

// Distance from the centre to a corner, in map pixels.
double halfDiagonalOf(const MorphGeometry& g);

// Fills the first mapWidth x mapHeight entries of map with the pattern.
// Rows are split over the threads, each with its mirror image about the
// centre row; the map is the same for any thread count.
void buildPolarPatternMap(MorphMapEntry* map, PolarPattern pattern, const MorphGeometry& g, double halfDiagonal);
