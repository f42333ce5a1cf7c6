// XolBulge1's maps: every map pixel takes its source on its own ray from the
// centre, at bulgeRadius times a profile of its distance from the centre,
// shaded by a sine of that distance.
#pragma once

#include <numbers>

#include "morph/morph_engine.h"

enum BulgeProfile { tripleSineProfile, negatedCosineProfile, sineCosineProfile, sineCosineSineProfile };

// One map's row of the bulge table.
struct BulgeMapRow {
    BulgeProfile profile;
    double angleOffset;      // added to the ray angle
    bool profileFromMapSize; // quarter size: profile widths from mapWidth/mapHeight, not geomWidth/geomHeight
    double shadeSpread;      // shade argument 0.5 r / (shadeSpread x halfDiagonal)
    bool shadeTimesPi;       // ... times pi
};

inline constexpr BulgeMapRow kBulgeTargetRows[3] = {
    {tripleSineProfile, 0.0, false, 1.0, true},
    {negatedCosineProfile, 0.0, false, 0.5, true},
    {sineCosineProfile, 0.0, false, 0.6, true},
};
inline constexpr BulgeMapRow kBulgeStartRow = {sineCosineSineProfile, std::numbers::pi, true, 0.3, false};

// Derived once per size mode and handed to every map.
struct BulgeGeometry {
    double centreX, centreY;
    double bulgeRadius;   // 0.375 of the width, for both axes
    double halfDiagonal;
};
BulgeGeometry bulgeGeometryFor(const MorphGeometry& g);

void buildBulgeMap(MorphMapEntry* map, const BulgeMapRow& row, const MorphGeometry& g, const BulgeGeometry& bulge);
