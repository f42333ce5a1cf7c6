// The map builders against the straightforward one-entry-at-a-time builders
// they replaced, kept here as the reference: every entry of every map must
// be the same, at full and quarter sizes, odd and even sides.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>
#include <vector>

#include "morph/bulge_maps.h"
#include "morph/map_entry.h"
#include "morph/polar_pattern_maps.h"
#include "morph/swirl2_maps.h"
#include "morph/swirl_maps.h"
#include "platform/memory.h"
#include "platform/random15.h"
#include "tests/morph/map_checks.h"
#include "tests/morph/morph_test_instance.h"

namespace {

// The same geometry helper as in the map-building tests: only the width and height vary.
MorphGeometry geometryOf(uint32_t width, uint32_t height) {
    return morphGeometryFor(VideoInfoStruct{width, height, 2, 1});
}

// Full size odd and even, one side a prime, quarter size with sides that are
// and are not multiples of 4 (quarter sides odd and even), and narrow maps.
const uint32_t kSizes[][2] = {{641, 479}, {640, 360}, {322, 1001}, {4100, 37}, {4097, 100},
                              {8200, 52}, {7, 4099}, {4104, 6}, {1, 2}};

// Index of the first entry that differs, or -1.
long firstDifference(const std::vector<MorphMapEntry>& a, const std::vector<MorphMapEntry>& b) {
    // Compares the three fields rather than raw bytes, so entry padding plays no part. It walks
    // the length of a.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].srcX != b[i].srcX || a[i].srcY != b[i].srcY || a[i].shade != b[i].shade)
            return long(i);
    return -1;
}

void expectSameMap(const std::vector<MorphMapEntry>& built, const std::vector<MorphMapEntry>& reference,
                   const MorphGeometry& g) {
    const long i = firstDifference(built, reference);
    // The message is built only when the assertion fails, so built[i] is never read with i = -1.
    // The index is split into a column and a row by mapWidth.
    ASSERT_EQ(i, -1) << "entry " << i % g.mapWidth << "," << i / g.mapWidth << ": " << built[i].srcX << ","
                     << built[i].srcY << "," << built[i].shade << " instead of " << reference[i].srcX << ","
                     << reference[i].srcY << "," << reference[i].shade;
}

std::vector<MorphMapEntry> emptyMap(const MorphGeometry& g) {
    // Filled with a pattern no builder writes, so that a skipped entry shows.
    return std::vector<MorphMapEntry>(size_t(g.mapWidth) * g.mapHeight, MorphMapEntry{-7, -7, -7});
}

// ---- XolSwirler1's builders as they were.

constexpr int16_t kReferenceWeight = 255;

// The radius value v runs on across rows without resetting, while the angle restarts at -pi on
// each row. Each entry uses |trunc(v)| as its radius.
void referencePolarMap(MorphMapEntry* map, const MorphGeometry& g) {
    const double pi = std::numbers::pi;
    const double radiusStep = 1.0 / g.geomWidth;
    const double angleStep = 2.0 * pi / g.geomWidth;
    // The value starts at minus the smaller half side: -240 at 640x480.
    double v = -std::min(g.centreX, g.centreY);
    for (int32_t y = 0; y < g.mapHeight; ++y) {
        double angle = -pi;
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            const double radius = std::fabs(std::trunc(v));
            encodeMapEntry(&map[size_t(y) * g.mapWidth + x], g.centreX + radius * std::cos(angle),
                           g.centreY + radius * std::sin(angle), kReferenceWeight, g.geomWidth, g.geomHeight);
            angle += angleStep;
            v += radiusStep;
        }
    }
}

// Holds the summed pull in x and y and the sum of the distances to the points.
struct ReferencePull {
    double x, y, distanceSum;
};

// Each point at distance d adds 12 * (dx, dy) / d, a 12-pixel step toward it, and adds d to the
// sum. A point exactly on the pixel is skipped, so there is no division by zero. The sums are
// added in point order, and the bit-for-bit test holds the builder to the exact result of this
// sequence.
ReferencePull referencePullAt(double px, double py, const AttractorPoint points[kAttractorCount]) {
    ReferencePull pull{0.0, 0.0, 0.0};
    for (int k = 0; k < kAttractorCount; ++k) {
        const double dx = points[k].x - px, dy = points[k].y - py;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d == 0.0)
            continue;
        pull.x += (dx * 12.0) / d;
        pull.y += (dy * 12.0) / d;
        pull.distanceSum += d;
    }
    return pull;
}

// The source is the pixel moved by its pull. For a pixel with no points off it, the source is the
// pixel itself.
void referenceAttractorMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount]) {
    for (int32_t y = 0; y < g.mapHeight; ++y)
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            const double px = x, py = y;
            const ReferencePull pull = referencePullAt(px, py, points);
            encodeMapEntry(&map[size_t(y) * g.mapWidth + x], px + pull.x, py + pull.y, kReferenceWeight,
                           g.geomWidth, g.geomHeight);
        }
}

// The angle is 0.0002 * d² with d = distanceSum / divisor, so divisor 1 turns 100 times as far as
// divisor 10. A distance sum of 1000 gives 2 radians with divisor 10 and 200 with divisor 1. The
// pull is then added, weighted by sin² and sin·cos of that angle.
void referenceSwirlMap(MorphMapEntry* map, const MorphGeometry& g, const AttractorPoint points[kAttractorCount],
                       double distanceDivisor) {
    for (int32_t y = 0; y < g.mapHeight; ++y)
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            const double px = x, py = y;
            const ReferencePull pull = referencePullAt(px, py, points);
            const double d = pull.distanceSum / distanceDivisor;
            const double theta = (0.0002 * d) * d;
            const double s = std::sin(theta), c = std::cos(theta);
            const double sourceX = (px - pull.y * (s * s)) + pull.x * (c * s);
            const double sourceY = (pull.x * (s * s) + py) + pull.y * (c * s);
            encodeMapEntry(&map[size_t(y) * g.mapWidth + x], sourceX, sourceY, kReferenceWeight, g.geomWidth,
                           g.geomHeight);
        }
}

// Both maps start with the -7 fill, so any entry the builder skips shows up as a difference.
TEST(PolarMapRebuild, SameEntriesAsTheSerialPass) {
    for (const auto& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const MorphGeometry g = geometryOf(size[0], size[1]);
        std::vector<MorphMapEntry> built = emptyMap(g), reference = emptyMap(g);
        ASSERT_TRUE(buildPolarMap(built.data(), g));
        referencePolarMap(reference.data(), g);
        expectSameMap(built, reference, g);
    }
}

// When any of its tables cannot be allocated the builder fails, keeps no
// block and writes no entry.
TEST(PolarMapRebuild, FailsWithoutItsTablesAndKeepsNothing) {
    // Allocation number 0, 1 or 2 is made to fail, each in its own pass.
    for (long successes : {0L, 1L, 2L}) {
        SCOPED_TRACE(testing::Message() << "allocation " << successes << " fails");
        const MorphGeometry g = geometryOf(641, 479);
        MorphMapEntry untouched{};
        // The entries are filled with a pattern that the builder never writes, so any entry
        // written before the failure is caught.
        untouched.srcX = untouched.srcY = 0x5A5A5A5A;
        untouched.shade = 0x5A5A;
        std::vector<MorphMapEntry> built(size_t(g.mapWidth) * g.mapHeight, untouched);
        const long live = liveAllocationCount();
        setAllocationFailureAfter(successes);
        const bool made = buildPolarMap(built.data(), g);
        setAllocationFailureAfter(-1);
        EXPECT_FALSE(made);
        // An unchanged count shows that blocks allocated before the failing one were freed again.
        EXPECT_EQ(liveAllocationCount(), live);
        EXPECT_TRUE(std::all_of(built.begin(), built.end(), [&](const MorphMapEntry& e) {
            return e.srcX == untouched.srcX && e.srcY == untouched.srcY && e.shade == untouched.shade;
        }));
    }
}

struct PointSet {
    const char* name;
    AttractorPoint points[kAttractorCount];
};

// Random points as the plug-in draws them, and points on whole pixel
// positions (a pixel on a point), on the far edges, and clustered.
std::vector<PointSet> pointSetsFor(const MorphGeometry& g) {
    std::vector<PointSet> sets(3);
    sets[0].name = "drawn";
    // A fixed seed makes the drawn points the same on every run.
    setRandom15State(12345);
    scatterAttractorPoints(sets[0].points, g);
    sets[1].name = "on pixels and edges";
    for (int k = 0; k < kAttractorCount; ++k)
        sets[1].points[k] = {std::floor(g.geomWidth * k / 10.0), std::floor(g.geomHeight * (9 - k) / 10.0)};
    sets[1].points[9] = {g.geomWidth, g.geomHeight};
    sets[1].points[8] = {0.0, 0.0};
    sets[1].points[7] = {1.0, 2.0};
    sets[2].name = "clustered";
    for (int k = 0; k < kAttractorCount; ++k)
        sets[2].points[k] = {0.5 * g.geomWidth + 0.37 * k, 0.25 * g.geomHeight - 0.21 * k};
    return sets;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The sums themselves, bit for bit: a last-bit change rarely moves a stored
// entry, so the maps alone would not show it. Runs of every length around
// the lane and chunk widths, from odd and even columns, on rows through
// points and between them; in the baseline vector form and, where the CPU
// runs it, the AVX2 form.
TEST(PullMapRebuild, PullSumsBitForBit) {
    const MorphGeometry g = geometryOf(641, 479);
    // Each run is {first column, length}. Lengths run from 1 to the full 641, and {630, 11} ends
    // on column 640, the last one.
    const int32_t runs[][2] = {{0, 1}, {0, 3}, {5, 4}, {1, 7}, {63, 65}, {0, 641}, {630, 11}, {100, 130}};
    WideVectorsChoice restore;
    for (bool wide : availableVectorWidths()) {
        setWideVectorsForTesting(wide);
        for (const PointSet& s : pointSetsFor(g)) {
            for (int32_t y : {0, 2, 3, 47, 143, 478}) {
                for (const auto& run : runs) {
                    SCOPED_TRACE(testing::Message() << (wide ? "wide" : "baseline") << ", points " << s.name << ", row "
                                                    << y << ", columns " << run[0] << " +" << run[1]);
                    // One extra entry past the run keeps its -1 fill, so a write past the end is
                    // caught.
                    std::vector<PullSums> sums(size_t(run[1]) + 1, PullSums{-1.0, -1.0, -1.0});
                    pullSumsOfRow(s.points, y, run[0], run[1], sums.data());
                    for (int32_t i = 0; i < run[1]; ++i) {
                        const ReferencePull r = referencePullAt(double(run[0] + i), double(y), s.points);
                        ASSERT_TRUE(sameBits(sums[i].x, r.x) && sameBits(sums[i].y, r.y) &&
                                    sameBits(sums[i].distanceSum, r.distanceSum))
                            << "column " << run[0] + i << ": " << sums[i].x << "," << sums[i].y << ","
                            << sums[i].distanceSum << " instead of " << r.x << "," << r.y << "," << r.distanceSum;
                    }
                    EXPECT_EQ(sums[run[1]].x, -1.0) << "written past the run";
                }
            }
        }
    }
}

// The built and reference vectors are reused for the swirl maps. From the second build on, the -7
// fill is gone, so those checks rely on the comparison alone.
TEST(PullMapRebuild, SameEntriesAsOnePixelAtATime) {
    for (const auto& size : kSizes) {
        const MorphGeometry g = geometryOf(size[0], size[1]);
        for (const PointSet& s : pointSetsFor(g)) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", points " << s.name);
            std::vector<MorphMapEntry> built = emptyMap(g), reference = emptyMap(g);
            buildAttractorMap(built.data(), g, s.points);
            referenceAttractorMap(reference.data(), g, s.points);
            expectSameMap(built, reference, g);
            for (double divisor : {10.0, 1.0}) {
                SCOPED_TRACE(testing::Message() << "swirl, divisor " << divisor);
                buildSwirlMap(built.data(), g, s.points, divisor);
                referenceSwirlMap(reference.data(), g, s.points, divisor);
                expectSameMap(built, reference, g);
            }
        }
    }
}

// ---- XolMesmeric1's polar patterns as they were.

struct ReferenceRadial {
    double u, a;
};

// Returns u, the source position across, and a, the angle whose sine gives the shade. For the
// linear pattern at r = R, u is W and a is pi/2, which gives a full shade.
ReferenceRadial referenceRadial(PolarPattern pattern, double W, double R, double r) {
    const double pi = std::numbers::pi, halfPi = pi / 2.0;
    switch (pattern) {
    case PolarPattern::linearPolarMap: return {(W * r) / R, ((r * 0.5) / R) * pi};
    case PolarPattern::doubleFoldPolarMap: {
        const double foldRate = 1.0 / (0.5 * R);
        return {(r * (W * foldRate)) * (1.0 - std::sin(r * (foldRate * halfPi))), ((r * 0.5) / (0.5 * R)) * pi};
    }
    case PolarPattern::sineSwellPolarMap: {
        const double D = R + R;
        return {(((D - r) * W) * std::sin(r / D)) / D, ((r * 0.5) / (0.3 * D)) * pi};
    }
    case PolarPattern::riseReturnPolarMap: return {((W * r) * (1.0 - std::sin((halfPi * r) / R))) / R, (r * 0.5) / (0.3 * R)};
    }
    // Reached only for a value outside the four listed patterns.
    return {0.0, 0.0};
}

// For each pixel, r is its distance from the centre and theta = atan2(dx, dy), with x given first.
// v maps theta from [-pi, pi] onto [0, geomHeight].
void referencePolarPatternMap(MorphMapEntry* map, PolarPattern pattern, const MorphGeometry& g, double R) {
    const double pi = std::numbers::pi;
    const double halfHeight = 0.5 * g.geomHeight;
    for (int32_t y = 0; y < g.mapHeight; ++y) {
        const double dy = double(y) - g.centreY;
        const double dy2 = dy * dy;
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            const double dx = double(x) - g.centreX;
            const double r = std::sqrt(dx * dx + dy2);
            const double theta = std::atan2(dx, dy);
            const double v = ((theta + pi) * halfHeight) / pi;
            const ReferenceRadial radial = referenceRadial(pattern, g.geomWidth, R, r);
            // sin(a) * 255 is truncated toward zero, so 0.5 gives 127, and a negative sine gives a
            // negative shade.
            const int16_t shade = int16_t(int32_t(std::sin(radial.a) * 255.0));
            encodeMapEntry(&map[size_t(y) * g.mapWidth + x], radial.u, v, shade, g.geomWidth, g.geomHeight);
        }
    }
}

TEST(PolarPatternRebuild, SameEntriesAsOnePixelAtATime) {
    const PolarPattern patterns[] = {PolarPattern::linearPolarMap, PolarPattern::doubleFoldPolarMap,
                                     PolarPattern::sineSwellPolarMap, PolarPattern::riseReturnPolarMap};
    for (const auto& size : kSizes) {
        const MorphGeometry g = geometryOf(size[0], size[1]);
        for (PolarPattern pattern : patterns) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", pattern " << int(pattern));
            std::vector<MorphMapEntry> built = emptyMap(g), reference = emptyMap(g);
            // Both builders get the same R: the half diagonal of the geometry.
            buildPolarPatternMap(built.data(), pattern, g, halfDiagonalOf(g));
            referencePolarPatternMap(reference.data(), pattern, g, halfDiagonalOf(g));
            expectSameMap(built, reference, g);
        }
    }
}

// ---- XolBulge1's maps as they were.

double referenceAlongRay(BulgeProfile profile, double rayComponent, double t, double centre) {
    // Each profile scales one component of the ray by a function of t and adds the centre.
    switch (profile) {
    case tripleSineProfile: return rayComponent * std::sin(std::sin(std::sin(t))) + centre;
    case negatedCosineProfile: return rayComponent * -std::cos(std::sin(std::sin(t))) + centre;
    case sineCosineProfile: return (rayComponent * std::sin(t)) * std::cos(t) + centre;
    case sineCosineSineProfile: return rayComponent * -std::sin(std::cos(std::sin(t))) + centre;
    }
    return centre;
}

// At full size both axes use geomWidth. In quarter-size mode the row's flag picks the map sides or
// the geometry sides for each axis.
void referenceBulgeMap(MorphMapEntry* map, const BulgeMapRow& row, const MorphGeometry& g, const BulgeGeometry& b) {
    double widthX = g.geomWidth, widthY = g.geomWidth;
    if (g.quarterSizeMode) {
        widthX = row.profileFromMapSize ? double(g.mapWidth) : g.geomWidth;
        widthY = row.profileFromMapSize ? double(g.mapHeight) : g.geomHeight;
    }
    // When the two widths are equal, tY reuses tX rather than recomputing it.
    const bool sameWidths = widthX == widthY;
    const double shadeDivisor = row.shadeSpread * b.halfDiagonal;
    for (int32_t y = 0; y < g.mapHeight; ++y)
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            const double dx = double(x) - b.centreX, dy = double(y) - b.centreY;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double a = std::atan2(dx, dy) + row.angleOffset;
            // The 0.1 keeps t above zero at r = 0.
            const double tX = std::numbers::pi * (r + 0.1) / widthX;
            const double tY = sameWidths ? tX : std::numbers::pi * (r + 0.1) / widthY;
            const double sourceX = referenceAlongRay(row.profile, std::sin(a) * b.bulgeRadius, tX, b.centreX);
            const double sourceY = referenceAlongRay(row.profile, std::cos(a) * b.bulgeRadius, tY, b.centreY);
            // The shade is 255 * sin(0.5 r / (spread * halfDiagonal)), times pi if the flag is
            // set. With spread 1, r equal to the half diagonal and the flag set, the sine is
            // sin(pi/4), about 0.707, which gives a shade of 180.
            double shadeArgument = 0.5 * r / shadeDivisor;
            if (row.shadeTimesPi)
                shadeArgument = shadeArgument * std::numbers::pi;
            encodeMapEntry(&map[size_t(y) * g.mapWidth + x], sourceX, sourceY,
                           int16_t(255.0 * std::sin(shadeArgument)), g.geomWidth, g.geomHeight);
        }
}

TEST(BulgeMapRebuild, SameEntriesAsOnePixelAtATime) {
    // The three target rows and the start row are each built as their own map.
    const BulgeMapRow rows[] = {kBulgeTargetRows[0], kBulgeTargetRows[1], kBulgeTargetRows[2], kBulgeStartRow};
    for (const auto& size : kSizes) {
        const MorphGeometry g = geometryOf(size[0], size[1]);
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", map " << slot);
            std::vector<MorphMapEntry> built = emptyMap(g), reference = emptyMap(g);
            buildBulgeMap(built.data(), rows[slot], g, bulgeGeometryFor(g));
            referenceBulgeMap(reference.data(), rows[slot], g, bulgeGeometryFor(g));
            expectSameMap(built, reference, g);
        }
    }
}

// ---- XolSwirler2's maps as they were.

void referenceFold(MorphMapEntry* entry, double foldX, double foldY, const MorphGeometry& g) {
    // The angle is taken from the fold vector with x first, and each component is scaled by the
    // sine or cosine of that angle before the centre is added.
    const double a = std::atan2(foldX, foldY);
    encodeMapEntry(entry, foldX * std::sin(a) + g.centreX, foldY * std::cos(a) + g.centreY, 255, g.geomWidth,
                   g.geomHeight);
}

void referenceV2Map(MorphMapEntry* map, V2MapFormula formula, const MorphGeometry& g) {
    // 0.0625 scales the pixel offsets inside each formula's sine and cosine terms.
    const double k = 0.0625;
    for (int32_t y = 0; y < g.mapHeight; ++y) {
        const double dy = double(y) - g.centreY;
        const double dySquared = dy * dy;
        for (int32_t x = 0; x < g.mapWidth; ++x) {
            MorphMapEntry* e = &map[size_t(y) * g.mapWidth + x];
            const double dx = double(x) - g.centreX;
            const double r = std::sqrt(dx * dx + dySquared);
            // The sine and cosine of r / 100 feed the first three formulas.
            const double sr = std::sin(r / 100.0), cr = std::cos(r / 100.0);
            switch (formula) {
            case spiralRippleMap:
                referenceFold(e, std::sin(dx * k) * (r / 10.0) + sr * r, r * cr + (r / 10.0) * std::cos(dy * k), g);
                break;
            case radialWaveMap:
                referenceFold(e, dx + r * std::sin(sr * k * dx), dy + r * std::sin(cr * k * dy), g);
                break;
            case phaseWaveMap: referenceFold(e, r * std::sin(sr + dx * k), r * std::sin(cr + dy * k), g); break;
            // This formula bypasses the fold and encodes its offsets plus the centre directly, at
            // full weight.
            case sineChirpMap: {
                const double u = dx * k, v = dy * k;
                encodeMapEntry(e, (r * std::sin(u * std::sin(u)) + dx) + g.centreX,
                               (r * std::sin(v * std::sin(v)) + dy) + g.centreY, 255, g.geomWidth, g.geomHeight);
                break;
            }
            }
        }
    }
}

TEST(V2MapRebuild, SameEntriesAsOnePixelAtATime) {
    const V2MapFormula formulas[] = {spiralRippleMap, radialWaveMap, sineChirpMap, phaseWaveMap};
    for (const auto& size : kSizes) {
        const MorphGeometry g = geometryOf(size[0], size[1]);
        for (V2MapFormula formula : formulas) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", formula " << int(formula));
            std::vector<MorphMapEntry> built = emptyMap(g), reference = emptyMap(g);
            buildV2Map(built.data(), formula, g);
            referenceV2Map(reference.data(), formula, g);
            expectSameMap(built, reference, g);
        }
    }
}

}  // namespace
