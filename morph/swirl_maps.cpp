#include "morph/swirl_maps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "morph/map_entry.h"
#include "platform/random15.h"

static constexpr int16_t kFullWeight = 255;
static constexpr double kPullStep = 12.0;

void scatterAttractorPoints(AttractorPoint points[kAttractorCount], const MorphGeometry& g) {
    for (int k = 0; k < kAttractorCount; ++k) {
        points[k].x = double(random15()) * g.geomWidth / 32767.0;
        points[k].y = double(random15()) * g.geomHeight / 32767.0;
    }
}

void buildPolarMap(MorphMapEntry* map, const MorphGeometry& g) {
    const double pi = std::numbers::pi;
    const double radiusStep = 1.0 / g.geomWidth;
    const double angleStep = 2.0 * pi / g.geomWidth;
    double v = -std::min(g.centreX, g.centreY);
    for (int32_t y = 0; y < g.mapHeight; ++y) {
        double angle = -pi;
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            const double radius = std::fabs(std::trunc(v));
            encodeMapEntry(&map[size_t(y) * g.mapWidth + x], g.centreX + radius * std::cos(angle),
                           g.centreY + radius * std::sin(angle), kFullWeight, g.geomWidth, g.geomHeight);
            angle += angleStep;
            v += radiusStep;
        }
    }
}

namespace {

struct Pull {
    double x, y, distanceSum;
};

// Twelve map pixels toward each point, summed. A pixel on a point has no
// direction toward it, so that point adds nothing.
Pull pullAt(double px, double py, const AttractorPoint points[kAttractorCount]) {
    Pull pull{0.0, 0.0, 0.0};
    for (int k = 0; k < kAttractorCount; ++k) {
        const double dx = points[k].x - px, dy = points[k].y - py;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d == 0.0)
            continue;
        pull.x += (dx * kPullStep) / d;
        pull.y += (dy * kPullStep) / d;
        pull.distanceSum += d;
    }
    return pull;
}

}  // namespace

void buildAttractorMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount]) {
    runMapRegion(map, g.mapWidth, g.mapHeight, [&](int32_t x, int32_t y, MorphMapEntry* entry) {
        const double px = x, py = y;
        const Pull pull = pullAt(px, py, points);
        encodeMapEntry(entry, px + pull.x, py + pull.y, kFullWeight, g.geomWidth, g.geomHeight);
    });
}

void buildSwirlMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount],
                   double distanceDivisor) {
    runMapRegion(map, g.mapWidth, g.mapHeight, [&](int32_t x, int32_t y, MorphMapEntry* entry) {
        const double px = x, py = y;
        const Pull pull = pullAt(px, py, points);
        const double d = pull.distanceSum / distanceDivisor;
        const double theta = (0.0002 * d) * d;
        const double s = std::sin(theta), c = std::cos(theta);
        const double sourceX = (px - pull.y * (s * s)) + pull.x * (c * s);
        const double sourceY = (pull.x * (s * s) + py) + pull.y * (c * s);
        encodeMapEntry(entry, sourceX, sourceY, kFullWeight, g.geomWidth, g.geomHeight);
    });
}
