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
#include "tests/morph/map_compare.h"

namespace {

MorphGeometry geometryOf(uint32_t width, uint32_t height) {
    return morphGeometryFor(VideoInfoStruct{width, height, 2, 1});
}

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

bool sameWrap(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(WrapIntoRange, MatchesTheRepeatedLoopsBitForBit) {
    const double sizes[] = {640.0, 1024.25, 25.0, 1.75, 540.5};
    for (double g : sizes) {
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
            EXPECT_GE(wrapped, 0.0);
            EXPECT_LT(wrapped, g);
            // The shift wraps in the other order: a tiny negative value can
            // end exactly on the size.
            const double shift = wrapShift(v, g), shiftLoop = subtractThenAdd(v, g);
            EXPECT_TRUE(sameWrap(shift, shiftLoop)) << shift << " vs " << shiftLoop;
        }
    }
}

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
    const Case cases[] = {{1.75, 1.7, 1023},      {1.25, 1.2, 1023}, {1.25, 0.9, 918},
                          {1024.25, 1024.2, 1044684}, {640.0, 639.99, 652789}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.v);
        MorphMapEntry e{};
        encodeMapEntry(&e, c.v, c.v, 255, c.size, c.size);
        EXPECT_EQ(e.srcX, c.stored);
        EXPECT_EQ(e.srcY, c.stored);
        EXPECT_LT(e.srcX >> 8, 4 * int32_t(c.size));
    }
}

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
    double dx = e.srcX / 1020.0 - g.centreX, dy = e.srcY / 1020.0 - g.centreY;
    dx -= g.geomWidth * std::round(dx / g.geomWidth);
    dy -= g.geomHeight * std::round(dy / g.geomHeight);
    return std::hypot(dx, dy);
}

TEST(PolarMap, RowsChooseTheRadiusAndTheFirstPixelSamplesLeftOfCentre) {
    const MorphGeometry g = geometryOf(640, 480);
    std::vector<MorphMapEntry> map(640 * 480);
    buildPolarMap(map.data(), g);
    for (int y = 0; y < 480; ++y) {
        const int rowRadius = y == 0 ? 239 : y <= 238 ? 239 - y : y <= 240 ? 0 : y - 240;
        for (int x = 0; x < 640; ++x) {
            const MorphMapEntry& e = map[size_t(y) * 640 + x];
            const int radius = (y == 0 && x == 0) ? 240 : rowRadius;
            ASSERT_NEAR(storedRadius(e, g), radius, 0.01) << "pixel " << x << "," << y;
            ASSERT_EQ(e.shade, 255);
        }
        EXPECT_EQ(map[size_t(y) * 640].srcX, (320 - (y == 0 ? 240 : rowRadius)) * 1020) << "row " << y;
    }
}

struct PointSet {
    AttractorPoint points[kAttractorCount];
};

PointSet allAt(double x, double y) {
    PointSet s;
    for (AttractorPoint& p : s.points)
        p = {x, y};
    return s;
}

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

// Every map the builders make must stay inside the engine's tables, also on
// quarter-size sides that are not multiples of 4.
TEST(SwirlerMaps, EveryEntryAddressesItsTables) {
    const uint32_t sizes[][2] = {{640, 480}, {641, 479}, {4097, 5}, {5000, 7}, {4103, 6}, {7, 4099}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const MorphGeometry g = geometryOf(size[0], size[1]);
        const size_t n = size_t(g.mapWidth) * g.mapHeight;
        std::vector<MorphMapEntry> maps[4];
        for (auto& m : maps)
            m.resize(n);
        AttractorPoint points[kAttractorCount];
        buildPolarMap(maps[0].data(), g);
        scatterAttractorPoints(points, g);
        buildSwirlMap(maps[1].data(), g, points, 10.0);
        scatterAttractorPoints(points, g);
        buildSwirlMap(maps[2].data(), g, points, 1.0);
        scatterAttractorPoints(points, g);
        buildAttractorMap(maps[3].data(), g, points);
        for (const auto& m : maps) {
            for (const MorphMapEntry& e : m) {
                ASSERT_GE(e.srcX, 0);
                ASSERT_GE(e.srcY, 0);
                ASSERT_LT(e.srcX >> 8, 4 * g.mapWidth);
                ASSERT_LT(e.srcY >> 8, 4 * g.mapHeight);
                ASSERT_EQ(e.shade, 255);
            }
        }
    }
}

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
