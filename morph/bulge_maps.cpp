#include "morph/bulge_maps.h"

#include <cmath>
#include <numbers>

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

// What depends on the distance r alone: the profile factors of both axes
// and the shade. A one-factor profile keeps f(t); the two-factor profile
// keeps sin t and cos t, since it multiplies in two steps.
struct BulgeRadial {
    double factorX, cosX, factorY, cosY;
    int16_t shade;
};

template <BulgeProfile profile>
inline void profileAt(double t, double* factor, double* cosine) {
    switch (profile) {
    case tripleSineProfile: *factor = std::sin(std::sin(std::sin(t))); return;
    case negatedCosineProfile: *factor = -std::cos(std::sin(std::sin(t))); return;
    case sineCosineProfile:
        *factor = std::sin(t);
        *cosine = std::cos(t);
        return;
    case sineCosineSineProfile: *factor = -std::sin(std::cos(std::sin(t))); return;
    }
}

// (sin a x bulgeRadius) times the profile, plus the centre.
template <BulgeProfile profile>
inline double alongRay(double rayComponent, double factor, double cosine, double centre) {
    if constexpr (profile == sineCosineProfile)
        return (rayComponent * factor) * cosine + centre;
    return rayComponent * factor + centre;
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
    // The ray's sine and cosine are per pixel; the profile and the shade,
    // which depend on r alone, are shared by the mirrored pixels.
    runMirroredMapRegion(
        map, g, [](double) { return NoTerms{}; }, [](double) { return NoTerms{}; },
        [&](double r) {
            BulgeRadial radial{};
            const double tX = std::numbers::pi * (r + 0.1) / widthX;
            profileAt<profile>(tX, &radial.factorX, &radial.cosX);
            if (sameWidths) {
                radial.factorY = radial.factorX;
                radial.cosY = radial.cosX;
            } else {
                profileAt<profile>(std::numbers::pi * (r + 0.1) / widthY, &radial.factorY, &radial.cosY);
            }
            double shadeArgument = 0.5 * r / shadeDivisor;
            if (row.shadeTimesPi)
                shadeArgument = shadeArgument * std::numbers::pi;
            radial.shade = int16_t(255.0 * std::sin(shadeArgument));
            return radial;
        },
        [&](MorphMapEntry* entry, double dx, double dy, double, NoTerms, NoTerms, const BulgeRadial& radial) {
            const double a = std::atan2(dx, dy) + row.angleOffset;
            const double sourceX = alongRay<profile>(std::sin(a) * b.bulgeRadius, radial.factorX, radial.cosX, b.centreX);
            const double sourceY = alongRay<profile>(std::cos(a) * b.bulgeRadius, radial.factorY, radial.cosY, b.centreY);
            encodeMapEntry(entry, sourceX, sourceY, radial.shade, g.geomWidth, g.geomHeight);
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
