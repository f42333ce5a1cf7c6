#include "morph/swirl_maps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <emmintrin.h>

#include "morph/map_entry.h"
#include "platform/memory.h"
#include "platform/random15.h"
#include "platform/wide_vectors.h"

static constexpr int16_t kFullWeight = 255;
static constexpr double kPullStep = 12.0;

void scatterAttractorPoints(AttractorPoint points[kAttractorCount], const MorphGeometry& g) {
    for (int k = 0; k < kAttractorCount; ++k) {
        points[k].x = double(random15()) * g.geomWidth / 32767.0;
        points[k].y = double(random15()) * g.geomHeight / 32767.0;
    }
}

// The angle restarts at -pi on every row, so its cosine and sine are the same
// per column on every row: one table. The running radius value carries from
// row to row; one serial pass of additions (no other work) finds it at each
// row start, and the rows then go over the threads, each continuing the
// additions from its own start exactly as the serial pass would.
bool buildPolarMap(MorphMapEntry* map, const MorphGeometry& g) {
    if (g.mapWidth <= 0 || g.mapHeight <= 0)
        return true;
    const size_t width = size_t(g.mapWidth), height = size_t(g.mapHeight);
    double* cosines = static_cast<double*>(alignedAllocArray(width, sizeof(double)));
    double* sines = static_cast<double*>(alignedAllocArray(width, sizeof(double)));
    double* rowStarts = static_cast<double*>(alignedAllocArray(height, sizeof(double)));
    if (!cosines || !sines || !rowStarts) {
        alignedFree(cosines);
        alignedFree(sines);
        alignedFree(rowStarts);
        return false;
    }
    const double pi = std::numbers::pi;
    const double radiusStep = 1.0 / g.geomWidth;
    const double angleStep = 2.0 * pi / g.geomWidth;
    double angle = -pi;
    for (size_t x = 0; x < width; ++x) {
        cosines[x] = std::cos(angle);
        sines[x] = std::sin(angle);
        angle += angleStep;
    }
    double v = -std::min(g.centreX, g.centreY);
    for (size_t y = 0; y < height; ++y) {
        rowStarts[y] = v;
        for (size_t x = 0; x < width; ++x)
            v += radiusStep;
    }
    runMapRows(map, g.mapWidth, g.mapHeight, [&](int32_t y, MorphMapEntry* row) {
        double rowV = rowStarts[y];
        for (size_t x = 0; x < width; ++x) {
            const double radius = std::fabs(std::trunc(rowV));
            encodeMapEntry(&row[x], g.centreX + radius * cosines[x], g.centreY + radius * sines[x], kFullWeight,
                           g.geomWidth, g.geomHeight);
            rowV += radiusStep;
        }
    });
    alignedFree(cosines);
    alignedFree(sines);
    alignedFree(rowStarts);
    return true;
}

namespace {

constexpr int kPullChunk = 64;  // pixels per call, a multiple of kPullLanes

typedef double Lanes __attribute__((vector_size(kPullLanes * sizeof(double))));
typedef double LanePair __attribute__((vector_size(2 * sizeof(double))));

// Twelve map pixels toward each point, summed, for pixels x0 .. x0 + count - 1
// (count a multiple of kPullLanes, at most kPullChunk) of row py. A pixel on
// a point has no direction toward it, so that point adds nothing. Each lane
// does one pixel's operations in the one-pixel order, points in order; square
// roots and divisions round exactly, so the lanes give the one-pixel sums.
// Both forms below are this body, compiled for their own instruction set.
__attribute__((always_inline)) inline void pullSumLanesBody(const AttractorPoint* points, double py, int32_t x0,
                                                            int count, PullSums* out) {
    for (int i = 0; i < count; i += kPullLanes) {
        const double base = double(x0 + i);
        const Lanes px = {base, base + 1.0, base + 2.0, base + 3.0};
        Lanes sumX = {}, sumY = {}, sumD = {};
        for (int k = 0; k < kAttractorCount; ++k) {
            const Lanes dx = points[k].x - px;
            const double dyScalar = points[k].y - py;
            const Lanes dy = {dyScalar, dyScalar, dyScalar, dyScalar};
            const Lanes squares = dx * dx + dy * dy;
            // Square roots two lanes at a time: the baseline instruction, in
            // both forms.
            const LanePair low = {squares[0], squares[1]}, high = {squares[2], squares[3]};
            const LanePair rootLow = LanePair(_mm_sqrt_pd(__m128d(low)));
            const LanePair rootHigh = LanePair(_mm_sqrt_pd(__m128d(high)));
            const Lanes d = {rootLow[0], rootLow[1], rootHigh[0], rootHigh[1]};
            const Lanes towardX = (dx * kPullStep) / d, towardY = (dy * kPullStep) / d;
            const auto onPoint = d == 0.0;
            sumX = onPoint ? sumX : sumX + towardX;
            sumY = onPoint ? sumY : sumY + towardY;
            sumD = onPoint ? sumD : sumD + d;
        }
        for (int l = 0; l < kPullLanes; ++l)
            out[i + l] = PullSums{sumX[l], sumY[l], sumD[l]};
    }
}

}  // namespace

void pullSumLanesBaseline(const AttractorPoint* points, double py, int32_t x0, int count, PullSums* out) {
    pullSumLanesBody(points, py, x0, count, out);
}

__attribute__((target("avx2"))) void pullSumLanesWide(const AttractorPoint* points, double py, int32_t x0,
                                                      int count, PullSums* out) {
    pullSumLanesBody(points, py, x0, count, out);
}

PullSumLanesFn pullSumLanesForm() {
    return wideVectorsChosen() ? pullSumLanesWide : pullSumLanesBaseline;
}

void pullSumsOfRow(const AttractorPoint points[kAttractorCount], int32_t y, int32_t x0, int32_t count,
                   PullSums* out) {
    PullSums chunk[kPullChunk];
    const PullSumLanesFn pullSumLanes = pullSumLanesForm();
    for (int32_t done = 0; done < count; done += kPullChunk) {
        const int n = int(std::min<int32_t>(kPullChunk, count - done));
        // Lanes past the end are computed and dropped.
        pullSumLanes(points, double(y), x0 + done, (n + kPullLanes - 1) / kPullLanes * kPullLanes, chunk);
        std::copy(chunk, chunk + n, out + done);
    }
}

namespace {

// Runs finish(x, y, pull sums, &entry) for every map pixel; rows over the
// threads.
template <typename Finish>
void runPullRows(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount],
                 const Finish& finish) {
    runMapRows(map, g.mapWidth, g.mapHeight, [&](int32_t y, MorphMapEntry* row) {
        PullSums pulls[kPullChunk];
        for (int32_t x0 = 0; x0 < g.mapWidth; x0 += kPullChunk) {
            const int32_t count = std::min<int32_t>(kPullChunk, g.mapWidth - x0);
            pullSumsOfRow(points, y, x0, count, pulls);
            for (int32_t i = 0; i < count; ++i)
                finish(double(x0 + i), double(y), pulls[i], &row[x0 + i]);
        }
    });
}

}  // namespace

void buildAttractorMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount]) {
    runPullRows(map, g, points, [&](double px, double py, const PullSums& pull, MorphMapEntry* entry) {
        encodeMapEntry(entry, px + pull.x, py + pull.y, kFullWeight, g.geomWidth, g.geomHeight);
    });
}

void buildSwirlMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount],
                   double distanceDivisor) {
    runPullRows(map, g, points, [&](double px, double py, const PullSums& pull, MorphMapEntry* entry) {
        const double d = pull.distanceSum / distanceDivisor;
        const double theta = (0.0002 * d) * d;
        const double s = std::sin(theta), c = std::cos(theta);
        const double sourceX = (px - pull.y * (s * s)) + pull.x * (c * s);
        const double sourceY = (pull.x * (s * s) + py) + pull.y * (c * s);
        encodeMapEntry(entry, sourceX, sourceY, kFullWeight, g.geomWidth, g.geomHeight);
    });
}
