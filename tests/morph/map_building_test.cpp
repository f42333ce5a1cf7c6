// Map geometry, entry encoding and the map builders of the morph engine.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "morph/map_entry.h"
#include "morph/morph_steps.h"
#include "morph/swirl_maps.h"
#include "platform/random15.h"
#include "tests/morph/map_checks.h"

namespace {

// Builds the geometry for a frame of the given size, with the other two VideoInfoStruct fields
// fixed at 2 and 1.
MorphGeometry geometryOf(uint32_t width, uint32_t height) {
    return morphGeometryFor(VideoInfoStruct{width, height, 2, 1});
}

// Sides up to 4096 keep full size. Once either side is over 4096, both sides are quartered. The
// map keeps whole pixels while the geometry keeps the fraction: 4097 gives a map side of 1024 and
// a geometry of 1024.25, and 4099 gives 1024 and 1024.75. Each centre is half its geometry side.
TEST(MorphGeometry, SizeModeFollowsTheLargerSide) {
    struct Case {
        uint32_t w, h;
        bool quarter;
        int32_t mapW, mapH;
        double geomW, geomH;
    };
    const Case cases[] = {
        {4096, 2160, false, 4096, 2160, 4096.0, 2160.0}, {4096, 4096, false, 4096, 4096, 4096.0, 4096.0},
        {4097, 2160, true, 1024, 540, 1024.25, 540.0},   {5000, 100, true, 1250, 25, 1250.0, 25.0},
        {4097, 100, true, 1024, 25, 1024.25, 25.0},      {100, 4099, true, 25, 1024, 25.0, 1024.75},
    };
    for (const Case& c : cases) {
        const MorphGeometry g = geometryOf(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(g.quarterSizeMode, c.quarter);
        EXPECT_EQ(g.mapWidth, c.mapW);
        EXPECT_EQ(g.mapHeight, c.mapH);
        EXPECT_EQ(g.geomWidth, c.geomW);
        EXPECT_EQ(g.geomHeight, c.geomH);
        EXPECT_EQ(g.centreX, c.geomW / 2);
        EXPECT_EQ(g.centreY, c.geomH / 2);
    }
}

// The wraps the engine must reproduce: coordinates add the size while
// negative and then subtract it; shifts subtract first and then add.
double addThenSubtract(double v, double size) {
    while (v < 0.0)
        v += size;
    while (v >= size)
        v -= size;
    return v;
}

double subtractThenAdd(double v, double size) {
    while (v >= size)
        v -= size;
    while (v < 0.0)
        v += size;
    return v;
}

// Compares bit patterns, so 0.0 and -0.0 count as different, which EXPECT_EQ on doubles would let
// pass.
bool sameWrap(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(WrapIntoRange, MatchesTheRepeatedLoopsBitForBit) {
    // The sizes include fractional quarter-size geometries, such as 1024.25 and 1.75, beside whole
    // ones.
    const double sizes[] = {640.0, 1024.25, 25.0, 1.75, 540.5};
    for (double g : sizes) {
        // The values cover exact multiples of the size and neighbours one step either side of plus
        // and minus the size. They also cover tiny negatives, where adding the size rounds to the
        // size itself: -1e-17 + 640 is exactly 640, so the loop then subtracts down to 0. The rest
        // are large magnitudes, where the loops run thousands of times.
        const double values[] = {0.0,
                                 -2.5 * g,
                                 g,
                                 -g,
                                 2.0 * g,
                                 -3.0 * g,
                                 -1e-17,
                                 -1e-300,
                                 -std::numeric_limits<double>::denorm_min(),
                                 std::nextafter(g, 0.0),
                                 std::nextafter(-g, 0.0),
                                 std::nextafter(g, 2.0 * g),
                                 -0.5,
                                 3.999,
                                 g + 0.125,
                                 1280.25,
                                 -1280.0,
                                 123456.789,
                                 -98765.4321,
                                 1e8 + 0.3,
                                 -1e7 - 0.7,
                                 -g * 4000.0 - 1e-9};
        for (double v : values) {
            SCOPED_TRACE(testing::Message() << "size " << g << " value " << v);
            const double wrapped = wrapIntoRange(v, g);
            const double loop = addThenSubtract(v, g);
            EXPECT_TRUE(sameWrap(wrapped, loop)) << wrapped << " vs " << loop;
            // Whatever the input, the coordinate wrap must land in [0, size).
            EXPECT_GE(wrapped, 0.0);
            EXPECT_LT(wrapped, g);
            // The shift wraps in the other order: a tiny negative value can
            // end exactly on the size.
            const double shift = wrapShift(v, g), shiftLoop = subtractThenAdd(v, g);
            EXPECT_TRUE(sameWrap(shift, shiftLoop)) << shift << " vs " << shiftLoop;
        }
    }
}

// Values are wrapped into [0, 640) and stored as pixels times 1020, truncated. 100.0 gives 102000
// and 100.5 gives 102510. -0.5 wraps to 639.5 and gives 652290, and 1280.25 wraps to 0.25 and
// gives 255. 3.999 gives 4078.98, stored as 4078. NaN and both infinities store 0.
TEST(EncodeMapEntry, WrapsAndStoresThousandTwentiethsOfAPixel) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int32_t stored;
    };
    const Case cases[] = {{-0.5, 652290}, {640.0, 0}, {1280.25, 255}, {-1280.0, 0}, {3.999, 4078},
                          {-1e-17, 0},    {100.0, 102000}, {100.5, 102510}, {nan, 0}, {inf, 0},
                          {-inf, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        MorphMapEntry e{};
        // Both coordinates get the same value and the same 640 geometry, so srcX and srcY must
        // agree, and the shade of 17 must pass through unchanged.
        encodeMapEntry(&e, c.v, c.v, 17, 640.0, 640.0);
        EXPECT_EQ(e.srcX, c.stored);
        EXPECT_EQ(e.srcY, c.stored);
        EXPECT_EQ(e.shade, 17);
    }
}

// On quarter-size sides that are not multiples of 4 a wrapped coordinate
// just below the geometry would address a position past the side's 4
// positions per map pixel; the stored value stops below them.
TEST(EncodeMapEntry, KeepsNarrowQuarterSidesInsideTheTables) {
    struct Case {
        double size, v;
        int32_t stored;
    };
    // At size 1.75 the tables hold 4 * 1 positions, so srcX must stay below 4 << 8 = 1024. Here
    // 1.7 * 1020 = 1734 is stored as 1023. Values already below the limit are not capped: 0.9 at
    // size 1.25 stores 918, which is 0.9 * 1020, and 1024.2 stores 1044684.
    const Case cases[] = {{1.75, 1.7, 1023},      {1.25, 1.2, 1023}, {1.25, 0.9, 918},
                          {1024.25, 1024.2, 1044684}, {640.0, 639.99, 652789}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.v);
        MorphMapEntry e{};
        encodeMapEntry(&e, c.v, c.v, 255, c.size, c.size);
        EXPECT_EQ(e.srcX, c.stored);
        EXPECT_EQ(e.srcY, c.stored);
        // srcX >> 8 is the position in the table, which must stay below 4 positions for each whole
        // map pixel.
        EXPECT_LT(e.srcX >> 8, 4 * int32_t(c.size));
    }
}

// The table has 4 * 640 entries. Level 0 climbs from 0 to 639 once, taking 4 entries per value.
// Level 3 runs 0 to 639 four times (j % 640), and level 31 steps by 8, running 32 times.
TEST(ZoomTable, RunsThroughTheMapLevelPlusOneTimes) {
    const int32_t w = 640;
    std::vector<int32_t> table(4 * w);
    struct Case {
        int level;
        int32_t (*expected)(int32_t j);
    };
    const Case cases[] = {{0, [](int32_t j) { return j / 4; }},
                          {3, [](int32_t j) { return j % 640; }},
                          {31, [](int32_t j) { return (8 * j) % 640; }}};
    for (const Case& c : cases) {
        buildZoomTable(table.data(), w, c.level);
        for (int32_t j = 0; j < 4 * w; ++j)
            ASSERT_EQ(table[j], c.expected(j)) << "level " << c.level << " entry " << j;
    }
}

// Distance from the centre of an entry's stored source, across the wrap.
double storedRadius(const MorphMapEntry& e, const MorphGeometry& g) {
    // Dividing by 1020 turns stored values back into pixels. Subtracting the nearest multiple of
    // the geometry side measures the shorter way round the wrap.
    double dx = e.srcX / 1020.0 - g.centreX, dy = e.srcY / 1020.0 - g.centreY;
    dx -= g.geomWidth * std::round(dx / g.geomWidth);
    dy -= g.geomHeight * std::round(dy / g.geomHeight);
    return std::hypot(dx, dy);
}

// At 640x480 the radius value starts at -240 and grows by 1/640 per entry. Its truncated magnitude
// is 240 at pixel (0,0), 239 for the rest of row 0, 239 - y for rows up to 238, 0 for rows 239 and
// 240, and y - 240 below them. Every entry is checked against this radius and must have a shade of
// 255.
TEST(PolarMap, RowsChooseTheRadiusAndTheFirstPixelSamplesLeftOfCentre) {
    const MorphGeometry g = geometryOf(640, 480);
    std::vector<MorphMapEntry> map(640 * 480);
    ASSERT_TRUE(buildPolarMap(map.data(), g));
    for (int y = 0; y < 480; ++y) {
        const int rowRadius = y == 0 ? 239 : y <= 238 ? 239 - y : y <= 240 ? 0 : y - 240;
        for (int x = 0; x < 640; ++x) {
            const MorphMapEntry& e = map[size_t(y) * 640 + x];
            const int radius = (y == 0 && x == 0) ? 240 : rowRadius;
            ASSERT_NEAR(storedRadius(e, g), radius, 0.01) << "pixel " << x << "," << y;
            ASSERT_EQ(e.shade, 255);
        }
        // The angle starts at -pi in each row, so the first pixel samples straight left of the
        // centre: (320 - radius) * 1020.
        EXPECT_EQ(map[size_t(y) * 640].srcX, (320 - (y == 0 ? 240 : rowRadius)) * 1020) << "row " << y;
    }
}

// The array is wrapped in a struct so a whole set of points can be copied into table rows and
// returned by value.
struct PointSet {
    AttractorPoint points[kAttractorCount];
};

PointSet allAt(double x, double y) {
    PointSet s;
    for (AttractorPoint& p : s.points)
        p = {x, y};
    return s;
}

// Builds a whole 640x480 map for each call and returns one entry. A divisor of 0 selects the
// attractor map, and any other value selects the swirl map.
MorphMapEntry builtEntry(const PointSet& s, int x, int y, double divisor) {
    const MorphGeometry g = geometryOf(640, 480);
    std::vector<MorphMapEntry> map(640 * 480);
    if (divisor == 0.0)
        buildAttractorMap(map.data(), g, s.points);
    else
        buildSwirlMap(map.data(), g, s.points, divisor);
    return map[size_t(y) * 640 + x];
}

TEST(AttractorMaps, PullTwelvePixelsTowardEachPoint) {
    // Nine points sit one pixel right of (639,100), and point 4 sits on that pixel itself. Each
    // point off the pixel pulls 12 pixels, so nine give 108 and ten give 120.
    PointSet nineAndOne = allAt(640.0, 100.0);
    nineAndOne.points[4] = {639.0, 100.0};
    struct Case {
        const char* name;
        PointSet points;
        int x, y;
        double divisor;  // 0 for the attractor map
        int32_t srcX, srcY;
    };
    const Case cases[] = {
        // 639 + 120 = 759 wraps to 119.
        {"all points one pixel right", allAt(640.0, 100.0), 639, 100, 0.0, 121380, 102000},
        // The point on the pixel itself pulls nowhere: 639 + 108 wraps to 107.
        {"one point on the pixel", nineAndOne, 639, 100, 0.0, 109140, 102000},
        {"every point on the pixel", allAt(5.0, 5.0), 5, 5, 0.0, 5100, 5100},
        {"swirl, every point on the pixel", allAt(5.0, 5.0), 5, 5, 10.0, 5100, 5100},
        {"tight swirl, every point on the pixel", allAt(5.0, 5.0), 5, 5, 1.0, 5100, 5100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MorphMapEntry e = builtEntry(c.points, c.x, c.y, c.divisor);
        EXPECT_EQ(e.srcX, c.srcX);
        EXPECT_EQ(e.srcY, c.srcY);
        EXPECT_EQ(e.shade, 255);
    }
}

// Ten points on a gentle curve, so the pulls toward them do not cancel and
// the swirl angle is large: entries computed independently in double
// precision with the same formulas.
TEST(SwirlMaps, TurnAndScaleThePullByTheSquaredDistanceSum) {
    // Point k lies at (100 + 37k + 0.5k², 50 + 21.5k). x bends slightly while y stays straight.
    PointSet curve;
    for (int k = 0; k < kAttractorCount; ++k)
        curve.points[k] = {100.0 + 37.0 * k + 0.5 * k * k, 50.0 + 23.0 * k - 1.5 * k};
    struct Case {
        int x, y;
        double divisor;
        int32_t srcX, srcY;
    };
    const Case cases[] = {
        {200, 150, 10.0, 236721, 155064}, {200, 150, 1.0, 209374, 210242}, {20, 400, 10.0, 116527, 467776},
        {20, 400, 1.0, 115109, 424943},   {600, 30, 10.0, 593558, 35458},  {600, 30, 1.0, 536300, 3871},
    };
    const MorphGeometry g = geometryOf(640, 480);
    // Each divisor's map is built once, and only the cases for that divisor are checked against
    // it.
    for (double divisor : {10.0, 1.0}) {
        std::vector<MorphMapEntry> map(640 * 480);
        buildSwirlMap(map.data(), g, curve.points, divisor);
        for (const Case& c : cases) {
            if (c.divisor != divisor)
                continue;
            SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y << " divisor " << divisor);
            const MorphMapEntry& e = map[size_t(c.y) * 640 + c.x];
            EXPECT_EQ(e.srcX, c.srcX);
            EXPECT_EQ(e.srcY, c.srcY);
            EXPECT_EQ(e.shade, 255);
        }
    }
}

// Draws scripted one after the other: x before y, point 0 first, each draw
// times the size over 32767, so 32767 lands on the size itself.
const int kScriptedDraws[2 * kAttractorCount] = {16384, 32767, 1,  0,   20000, 12345, 32766, 7,    99,    30000,
                                                 17,    3017,  6017, 9017, 12017, 15017, 18017, 21017, 24017, 27017};
// Advances once per draw and wraps after 2 * kAttractorCount draws. Each case resets it to 0.
int scriptedDrawIndex = 0;
int scriptedDraw() {
    return kScriptedDraws[scriptedDrawIndex++ % (2 * kAttractorCount)];
}

// At 640x480 the first draw, 16384, gives 640 * 16384 / 32767 = 320.0097…, and 32767 gives exactly
// 480. At 4097x2160 the same draws scale the quarter geometry of 1024.25 x 540 instead.
TEST(AttractorPoints, ScaleEachDrawBy32767) {
    struct Case {
        uint32_t w, h;
        double points[kAttractorCount][2];
    };
    const Case cases[] = {
        {640, 480, {{320.0097659230323, 480.0}, {0.019531846064638203, 0.0}, {390.63692129276404, 180.84047975096897},
                    {639.9804681539354, 0.10254219183935057}, {1.9336527603991822, 439.4665364543596},
                    {0.33204138309884945, 44.195684682760096}, {117.52311777092807, 132.088991973632},
                    {234.7141941587573, 219.98229926450392}, {351.9052705465865, 307.87560655537584},
                    {469.09634693441575, 395.76891384624776}}},
        {4097, 2160, {{512.1406292916654, 540.0}, {0.031258583330790124, 0.0}, {625.1716666158025, 203.44553971984007},
                      {1024.2187414166692, 0.11535996581926938}, {3.0945997497482223, 494.3998535111545},
                      {0.5313959166234321, 49.72014526810511}, {188.08289590136417, 148.60011597033602},
                      {375.6343958861049, 247.4800866725669}, {563.1858958708457, 346.3600573747978},
                      {750.7373958555864, 445.24002807702874}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        scriptedDrawIndex = 0;
        // The scripted source is swapped in only for the scatter and then put back, so other tests
        // draw from the usual source. The index ending at 2 * kAttractorCount shows that each
        // point takes exactly two draws.
        const Random15Source saved = setRandom15Source(scriptedDraw);
        AttractorPoint points[kAttractorCount];
        scatterAttractorPoints(points, geometryOf(c.w, c.h));
        setRandom15Source(saved);
        EXPECT_EQ(scriptedDrawIndex, 2 * kAttractorCount);
        for (int k = 0; k < kAttractorCount; ++k) {
            EXPECT_EQ(points[k].x, c.points[k][0]) << "point " << k;
            EXPECT_EQ(points[k].y, c.points[k][1]) << "point " << k;
        }
    }
}

// Off the first column the angle has advanced by 2 pi / width per column
// (and the radius by 1 / width per entry), both by running addition.
TEST(PolarMap, EntriesOffTheFirstColumn) {
    const MorphGeometry g = geometryOf(640, 480);
    std::vector<MorphMapEntry> map(640 * 480);
    ASSERT_TRUE(buildPolarMap(map.data(), g));
    struct Case {
        int x, y;
        int32_t srcX, srcY;
    };
    // For example, at (320,10) the radius is 229 and the angle has reached about 0, so the source
    // is (320 + 229, 240): 549 * 1020 = 559980 and 240 * 1020 = 244800.
    const Case cases[] = {{37, 1, 99480, 158544},    {100, 300, 292399, 193914}, {320, 10, 559980, 244800},
                          {500, 120, 302719, 363847}, {639, 479, 82631, 247193}};
    for (const Case& c : cases) {
        const MorphMapEntry& e = map[size_t(c.y) * 640 + c.x];
        EXPECT_EQ(e.srcX, c.srcX) << "pixel " << c.x << "," << c.y;
        EXPECT_EQ(e.srcY, c.srcY) << "pixel " << c.x << "," << c.y;
    }
}

// Every map the builders make must stay inside the engine's tables, also on
// quarter-size sides that are not multiples of 4.
TEST(SwirlerMaps, EveryEntryAddressesItsTables) {
    // Full-size sizes are mixed with quarter-size ones whose geometry sides are fractional, such
    // as 1024.25 for 4097, and with maps only a pixel or so wide on one side.
    const uint32_t sizes[][2] = {{640, 480}, {641, 479}, {4097, 5}, {5000, 7}, {4103, 6}, {7, 4099}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const MorphGeometry g = geometryOf(size[0], size[1]);
        const size_t n = size_t(g.mapWidth) * g.mapHeight;
        std::vector<MorphMapEntry> maps[4];
        for (auto& m : maps)
            m.resize(n);
        AttractorPoint points[kAttractorCount];
        // Each scatter draws new points from the shared random state, so the three point maps use
        // different point sets.
        ASSERT_TRUE(buildPolarMap(maps[0].data(), g));
        scatterAttractorPoints(points, g);
        buildSwirlMap(maps[1].data(), g, points, 10.0);
        scatterAttractorPoints(points, g);
        buildSwirlMap(maps[2].data(), g, points, 1.0);
        scatterAttractorPoints(points, g);
        buildAttractorMap(maps[3].data(), g, points);
        for (const auto& m : maps)
            expectEntriesInsideTables(m, g, true);
    }
}

// Seeding with 1 fixes the points. The thread count is set to 1 and then 8 and restored
// afterwards, and identical maps show that splitting the rows among threads changes no entry.
TEST(SwirlerMaps, SameWithOneThreadAndWithEight) {
    const MorphGeometry geometries[] = {geometryOf(641, 479), geometryOf(4103, 410)};
    for (const MorphGeometry& g : geometries) {
        setRandom15State(1);
        AttractorPoint points[kAttractorCount];
        scatterAttractorPoints(points, g);
        std::vector<MorphMapEntry> built[2][3];
        const int threadCounts[2] = {1, 8};
        const int saved = omp_get_max_threads();
        for (int t = 0; t < 2; ++t) {
            omp_set_num_threads(threadCounts[t]);
            for (auto& m : built[t])
                m.resize(size_t(g.mapWidth) * g.mapHeight);
            buildAttractorMap(built[t][0].data(), g, points);
            buildSwirlMap(built[t][1].data(), g, points, 10.0);
            buildSwirlMap(built[t][2].data(), g, points, 1.0);
        }
        omp_set_num_threads(saved);
        for (int m = 0; m < 3; ++m)
            EXPECT_TRUE(sameEntries(built[0][m], built[1][m])) << "map " << m << ", width " << g.mapWidth;
    }
}

}  // namespace
