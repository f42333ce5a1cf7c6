#include "morph/polar_pattern_maps.h"

#include <cmath>
#include <numbers>

#include "morph/map_entry.h"

// Every value below is a double and every expression keeps the order of its
// parentheses: a truncated source coordinate depends on the last bit.

double halfDiagonalOf(const MorphGeometry& g) {
    return std::sqrt(g.centreX * g.centreX + g.centreY * g.centreY);
}

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2.0;  // exactly half of kPi

// The products that do not change within one map.
struct PatternConstants {
    double W, R;
    double widthTimesFoldRate, foldRateTimesHalfPi, halfRadius;  // doubleFoldPolarMap
    double D;                                                   // sineSwellPolarMap
    double shadeRadius;  // 0.3 x D (sineSwellPolarMap) or 0.3 x R (riseReturnPolarMap)
};

PatternConstants constantsFor(PolarPattern pattern, double W, double R) {
    PatternConstants k{};
    k.W = W;
    k.R = R;
    switch (pattern) {
    case PolarPattern::linearPolarMap:
        break;
    case PolarPattern::doubleFoldPolarMap: {
        const double foldRate = 1.0 / (0.5 * R);
        k.halfRadius = 0.5 * R;
        k.widthTimesFoldRate = W * foldRate;
        k.foldRateTimesHalfPi = foldRate * kHalfPi;
        break;
    }
    case PolarPattern::sineSwellPolarMap:
        k.D = R + R;
        k.shadeRadius = 0.3 * k.D;
        break;
    case PolarPattern::riseReturnPolarMap:
        k.shadeRadius = 0.3 * R;
        break;
    }
    return k;
}

// Source column u and shade argument a at distance r from the centre.
struct Radial {
    double u, a;
};

template <PolarPattern P>
inline Radial radialAt(const PatternConstants& k, double r) {
    const double W = k.W, R = k.R;
    if constexpr (P == PolarPattern::linearPolarMap)
        return {(W * r) / R, ((r * 0.5) / R) * kPi};
    if constexpr (P == PolarPattern::doubleFoldPolarMap)
        return {(r * k.widthTimesFoldRate) * (1.0 - std::sin(r * k.foldRateTimesHalfPi)),
                ((r * 0.5) / k.halfRadius) * kPi};
    if constexpr (P == PolarPattern::sineSwellPolarMap)
        return {(((k.D - r) * W) * std::sin(r / k.D)) / k.D, ((r * 0.5) / k.shadeRadius) * kPi};
    // riseReturnPolarMap: its shade argument has no factor pi.
    return {((W * r) * (1.0 - std::sin((kHalfPi * r) / R))) / R, (r * 0.5) / k.shadeRadius};
}

// The source column and the shade depend on the distance alone, the source
// row on the angle: the radial terms are shared by the mirrored pixels.
struct RadialTerms {
    double u;
    int16_t shade;
};

// One map region; the pattern is fixed at compile time so the pixel loop
// carries no branch on it.
template <PolarPattern P>
void buildPattern(MorphMapEntry* map, const MorphGeometry& g, const PatternConstants& k) {
    const double halfHeight = 0.5 * g.geomHeight;
    runMirroredMapRegion(
        map, g, [](double) { return NoTerms{}; }, [](double) { return NoTerms{}; },
        [&](double r) {
            const Radial radial = radialAt<P>(k, r);
            // The low 16 bits of the truncated weight (0 to 255 for these patterns).
            return RadialTerms{radial.u, int16_t(int32_t(std::sin(radial.a) * 255.0))};
        },
        [&](MorphMapEntry* entry, double dx, double dy, double, NoTerms, NoTerms, const RadialTerms& radial) {
            // Column offset first: angle 0 points along increasing rows.
            const double theta = std::atan2(dx, dy);
            const double v = ((theta + kPi) * halfHeight) / kPi;
            encodeMapEntry(entry, radial.u, v, radial.shade, g.geomWidth, g.geomHeight);
        });
}

}  // namespace

void buildPolarPatternMap(MorphMapEntry* map, PolarPattern pattern, const MorphGeometry& g, double halfDiagonal) {
    const PatternConstants k = constantsFor(pattern, g.geomWidth, halfDiagonal);
    switch (pattern) {
    case PolarPattern::linearPolarMap: return buildPattern<PolarPattern::linearPolarMap>(map, g, k);
    case PolarPattern::doubleFoldPolarMap: return buildPattern<PolarPattern::doubleFoldPolarMap>(map, g, k);
    case PolarPattern::sineSwellPolarMap: return buildPattern<PolarPattern::sineSwellPolarMap>(map, g, k);
    case PolarPattern::riseReturnPolarMap: return buildPattern<PolarPattern::riseReturnPolarMap>(map, g, k);
    }
}
