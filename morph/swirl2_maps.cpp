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

// One map region of a formula: rowTerms(dy) once per row, then entry() for
// each pixel of the row with its offsets from the centre and its distance.
template <typename PixelAt>
void buildRows(MorphMapEntry* map, const MorphGeometry& g, const PixelAt& pixelAt) {
    runMapRows(map, g.mapWidth, g.mapHeight, [&](int32_t y, MorphMapEntry* row) {
        const double dy = double(y) - g.centreY;
        const double dySquared = dy * dy;
        const auto rowTerms = pixelAt.rowTerms(dy);
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            const double dx = double(x) - g.centreX;
            const double r = std::sqrt(dx * dx + dySquared);
            pixelAt.entry(&row[x], dx, dy, r, rowTerms, g);
        }
    });
}

// Each formula's arithmetic is in the order that fixes its last bit: the
// truncated coordinate depends on it.
struct SpiralRipple {
    double rowTerms(double dy) const { return std::cos(dy * kOffsetScale); }
    void entry(MorphMapEntry* e, double dx, double, double r, double cosDy, const MorphGeometry& g) const {
        const double sr = std::sin(r / 100.0), cr = std::cos(r / 100.0);
        const double foldX = std::sin(dx * kOffsetScale) * (r / 10.0) + sr * r;
        const double foldY = r * cr + (r / 10.0) * cosDy;
        foldAndStore(e, foldX, foldY, g);
    }
};

struct RadialWave {
    double rowTerms(double) const { return 0.0; }
    void entry(MorphMapEntry* e, double dx, double dy, double r, double, const MorphGeometry& g) const {
        const double sr = std::sin(r / 100.0), cr = std::cos(r / 100.0);
        const double foldX = dx + r * std::sin(sr * kOffsetScale * dx);
        const double foldY = dy + r * std::sin(cr * kOffsetScale * dy);
        foldAndStore(e, foldX, foldY, g);
    }
};

struct PhaseWave {
    double rowTerms(double) const { return 0.0; }
    void entry(MorphMapEntry* e, double dx, double dy, double r, double, const MorphGeometry& g) const {
        const double sr = std::sin(r / 100.0), cr = std::cos(r / 100.0);
        const double foldX = r * std::sin(sr + dx * kOffsetScale);
        const double foldY = r * std::sin(cr + dy * kOffsetScale);
        foldAndStore(e, foldX, foldY, g);
    }
};

// No fold: the chirp can reach below 0, which the wrap takes round.
struct SineChirp {
    double rowTerms(double dy) const {
        const double v = dy * kOffsetScale;
        return std::sin(v * std::sin(v));
    }
    void entry(MorphMapEntry* e, double dx, double dy, double r, double chirpY, const MorphGeometry& g) const {
        const double u = dx * kOffsetScale;
        const double x = (r * std::sin(u * std::sin(u)) + dx) + g.centreX;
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
