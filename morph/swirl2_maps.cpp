#include "morph/swirl2_maps.h"

#include <cmath>

#include "morph/map_entry.h"

namespace {

constexpr int16_t kFullWeight = 255;
constexpr double kOffsetScale = 0.0625;

// Folds a point (X', Y') by its own angle a = atan2(X', Y'): X' sin a and
// Y' cos a, so neither lands below the centre.
inline void foldAndStore(MorphMapEntry* entry, double foldX, double foldY, const MorphGeometry& g) {
    const double a = std::atan2(foldX, foldY);
    encodeMapEntry(entry, foldX * std::sin(a) + g.centreX, foldY * std::cos(a) + g.centreY, kFullWeight,
                   g.geomWidth, g.geomHeight);
}

// One map region of a formula: rowTerms(dy) once per row, columnTerms(dx)
// once per column for a row and its mirror row, radialTerms(r) once for the
// pixels mirrored about the centre, then entry() for each pixel.
template <typename Formula>
void buildRows(MorphMapEntry* map, const MorphGeometry& g, const Formula& formula) {
    runMirroredMapRegion(
        map, g, [&](double dy) { return formula.rowTerms(dy); }, [&](double dx) { return formula.columnTerms(dx); },
        [&](double r) { return formula.radialTerms(r); },
        [&](MorphMapEntry* e, double dx, double dy, double r, const auto& row, const auto& column,
            const auto& radial) { formula.entry(e, dx, dy, r, row, column, radial, g); });
}

// sin(r / 100) and cos(r / 100).
struct DistanceTerms {
    double sr, cr;
};

inline DistanceTerms distanceTermsOf(double r) {
    const double sr = std::sin(r / 100.0), cr = std::cos(r / 100.0);
    return DistanceTerms{sr, cr};
}

// Each formula's arithmetic is in the order that fixes its last bit: the
// truncated coordinate depends on it.
struct SpiralRipple {
    double rowTerms(double dy) const { return std::cos(dy * kOffsetScale); }
    double columnTerms(double dx) const { return std::sin(dx * kOffsetScale); }
    DistanceTerms radialTerms(double r) const { return distanceTermsOf(r); }
    void entry(MorphMapEntry* e, double, double, double r, double cosDy, double sinDx, const DistanceTerms& d,
               const MorphGeometry& g) const {
        const double foldX = sinDx * (r / 10.0) + d.sr * r;
        const double foldY = r * d.cr + (r / 10.0) * cosDy;
        foldAndStore(e, foldX, foldY, g);
    }
};

struct RadialWave {
    NoTerms rowTerms(double) const { return {}; }
    NoTerms columnTerms(double) const { return {}; }
    DistanceTerms radialTerms(double r) const { return distanceTermsOf(r); }
    void entry(MorphMapEntry* e, double dx, double dy, double r, NoTerms, NoTerms, const DistanceTerms& d,
               const MorphGeometry& g) const {
        const double foldX = dx + r * std::sin(d.sr * kOffsetScale * dx);
        const double foldY = dy + r * std::sin(d.cr * kOffsetScale * dy);
        foldAndStore(e, foldX, foldY, g);
    }
};

struct PhaseWave {
    NoTerms rowTerms(double) const { return {}; }
    NoTerms columnTerms(double) const { return {}; }
    DistanceTerms radialTerms(double r) const { return distanceTermsOf(r); }
    void entry(MorphMapEntry* e, double dx, double dy, double r, NoTerms, NoTerms, const DistanceTerms& d,
               const MorphGeometry& g) const {
        const double foldX = r * std::sin(d.sr + dx * kOffsetScale);
        const double foldY = r * std::sin(d.cr + dy * kOffsetScale);
        foldAndStore(e, foldX, foldY, g);
    }
};

// sin(v sin v) for a row's or a column's offset, v = offset / 16.
inline double chirpOf(double offset) {
    const double v = offset * kOffsetScale;
    return std::sin(v * std::sin(v));
}

// No fold: the chirp can reach below 0, which the wrap takes round.
struct SineChirp {
    double rowTerms(double dy) const { return chirpOf(dy); }
    double columnTerms(double dx) const { return chirpOf(dx); }
    NoTerms radialTerms(double) const { return {}; }
    void entry(MorphMapEntry* e, double dx, double dy, double r, double chirpY, double chirpX, NoTerms,
               const MorphGeometry& g) const {
        const double x = (r * chirpX + dx) + g.centreX;
        const double y = (r * chirpY + dy) + g.centreY;
        encodeMapEntry(e, x, y, kFullWeight, g.geomWidth, g.geomHeight);
    }
};

}  // namespace

void buildV2Map(MorphMapEntry* map, V2MapFormula formula, const MorphGeometry& g) {
    switch (formula) {
    case spiralRippleMap: return buildRows(map, g, SpiralRipple{});
    case radialWaveMap: return buildRows(map, g, RadialWave{});
    case sineChirpMap: return buildRows(map, g, SineChirp{});
    case phaseWaveMap: return buildRows(map, g, PhaseWave{});
    }
}
