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

// The radius value runs on from entry to entry by repeated addition, as in
// one serial pass; the map is the same for any thread count. False when its
// tables cannot be allocated.
[[nodiscard]] bool buildPolarMap(MorphMapEntry* map, const MorphGeometry& g);

// The pull of pixel (x, y): twelve map pixels toward each point, summed, and
// the sum of its distances to the points, for pixels x0 .. x0 + count - 1 of
// row y.
struct PullSums {
    double x, y, distanceSum;
};
void pullSumsOfRow(const AttractorPoint points[kAttractorCount], int32_t y, int32_t x0, int32_t count,
                   PullSums* out);

// The pull sums of pixels x0 .. x0 + count - 1 of row py, count a multiple
// of kPullLanes up to 64, in 128-bit vectors (any x86-64) and in 256-bit AVX2
// vectors; both give the same bytes. pullSumLanesForm() hands out the form
// of the vector width chosen at load (platform/wide_vectors.h).
inline constexpr int kPullLanes = 4;
using PullSumLanesFn = void (*)(const AttractorPoint* points, double py, int32_t x0, int count, PullSums* out);
void pullSumLanesBaseline(const AttractorPoint* points, double py, int32_t x0, int count, PullSums* out);
void pullSumLanesWide(const AttractorPoint* points, double py, int32_t x0, int count, PullSums* out);
PullSumLanesFn pullSumLanesForm();

void buildAttractorMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount]);
void buildSwirlMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount],
                   double distanceDivisor);
