#include "morph/bulge_maps.h"

#include <cmath>

#include "morph/map_entry.h"

BulgeGeometry bulgeGeometryFor(const MorphGeometry& g) {
    BulgeGeometry b;
    b.centreX = 0.5 * g.geomWidth;
    b.centreY = 0.5 * g.geomHeight;
    b.bulgeRadius = 0.375 * g.geomWidth;
    b.halfDiagonal = std::sqrt(b.centreX * b.centreX + b.centreY * b.centreY);
    return b;
}

namespace {

// (sin a x bulgeRadius) times the profile of t, plus the centre; the
// two-factor profile multiplies in two steps.
template <BulgeProfile profile>
inline double alongRay(double rayComponent, double t, double centre) {
    switch (profile) {
    case tripleSineProfile: return rayComponent * std::sin(std::sin(std::sin(t))) + centre;
    case negatedCosineProfile: return rayComponent * -std::cos(std::sin(std::sin(t))) + centre;
    case sineCosineProfile: return (rayComponent * std::sin(t)) * std::cos(t) + centre;
    case sineCosineSineProfile: return rayComponent * -std::sin(std::cos(std::sin(t))) + centre;
    }
    return centre;
}

template <BulgeProfile profile>
void buildProfileMap(MorphMapEntry* map, const BulgeMapRow& row, const MorphGeometry& g, const BulgeGeometry& b) {
    // Full size: the frame width serves both axes. Quarter size: each axis
    // its own size, unrounded for the targets, whole map pixels for the start.
    double widthX = g.geomWidth, widthY = g.geomWidth;
    if (g.quarterSizeMode) {
        widthX = row.profileFromMapSize ? double(g.mapWidth) : g.geomWidth;
        widthY = row.profileFromMapSize ? double(g.mapHeight) : g.geomHeight;
    }
    const bool sameWidths = widthX == widthY;
    const double shadeDivisor = row.shadeSpread * b.halfDiagonal;
    runMapRegion(map, g.mapWidth, g.mapHeight, [&](int32_t x, int32_t y, MorphMapEntry* entry) {
        const double dx = double(x) - b.centreX, dy = double(y) - b.centreY;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double a = std::atan2(dx, dy) + row.angleOffset;
        const double tX = std::numbers::pi * (r + 0.1) / widthX;
        const double tY = sameWidths ? tX : std::numbers::pi * (r + 0.1) / widthY;
        const double sourceX = alongRay<profile>(std::sin(a) * b.bulgeRadius, tX, b.centreX);
        const double sourceY = alongRay<profile>(std::cos(a) * b.bulgeRadius, tY, b.centreY);
        double shadeArgument = 0.5 * r / shadeDivisor;
        if (row.shadeTimesPi)
            shadeArgument = shadeArgument * std::numbers::pi;
        encodeMapEntry(entry, sourceX, sourceY, int16_t(255.0 * std::sin(shadeArgument)), g.geomWidth,
                       g.geomHeight);
    });
}

}  // namespace

void buildBulgeMap(MorphMapEntry* map, const BulgeMapRow& row, const MorphGeometry& g, const BulgeGeometry& bulge) {
    switch (row.profile) {
    case tripleSineProfile: return buildProfileMap<tripleSineProfile>(map, row, g, bulge);
    case negatedCosineProfile: return buildProfileMap<negatedCosineProfile>(map, row, g, bulge);
    case sineCosineProfile: return buildProfileMap<sineCosineProfile>(map, row, g, bulge);
    case sineCosineSineProfile: return buildProfileMap<sineCosineSineProfile>(map, row, g, bulge);
    }
}
