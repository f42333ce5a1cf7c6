// XolMesmeric1's polar pattern maps, read back entry by entry.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <map>
#include <vector>

#include "morph/polar_pattern_maps.h"
#include "platform/parallel_loop.h"
#include "tests/morph/map_checks.h"

namespace {

constexpr PolarPattern kPatterns[] = {PolarPattern::linearPolarMap, PolarPattern::doubleFoldPolarMap,
                                      PolarPattern::sineSwellPolarMap, PolarPattern::riseReturnPolarMap};

MorphGeometry geometryOf(uint32_t width, uint32_t height) {
    return morphGeometryFor(VideoInfoStruct{width, height, 2, 1});
}

std::vector<MorphMapEntry> builtMap(const MorphGeometry& g, PolarPattern pattern) {
    std::vector<MorphMapEntry> map(size_t(g.mapWidth) * g.mapHeight);
    buildPolarPatternMap(map.data(), pattern, g, halfDiagonalOf(g));
    return map;
}

// Expected entries computed apart from this code, from the formulas in their
// order of evaluation, with the wraps as repeated subtraction.
struct EntryCase {
    uint32_t width, height;
    int pattern;  // index into kPatterns
    int32_t x, y;
    int32_t srcX, srcY;
    int16_t shade;
};

const EntryCase kEntryCases[] = {
    // 640 x 480. The corner: r is R exactly; the linear ring reaches 640 and
    // wraps to 0, the double fold ends in shade 0, the swell in 127 and the
    // rise-return in 253.
    {640, 480, 0, 0, 0, 0, 72256, 255},
    {640, 480, 1, 0, 0, 0, 72256, 0},
    {640, 480, 2, 0, 0, 156484, 72256, 127},
    {640, 480, 3, 0, 0, 0, 72256, 253},
    // The centre: u 0, half the height, shade 0, in every pattern.
    {640, 480, 0, 320, 240, 0, 244799, 0},
    {640, 480, 1, 320, 240, 0, 244799, 0},
    {640, 480, 2, 320, 240, 0, 244799, 0},
    {640, 480, 3, 320, 240, 0, 244799, 0},
    // Straight above the centre: the angle is +pi and v the double below 480.
    {640, 480, 0, 320, 0, 391680, 489599, 206},
    {640, 480, 1, 320, 0, 38340, 489599, 242},
    {640, 480, 2, 320, 0, 135040, 489599, 255},
    {640, 480, 3, 320, 0, 74804, 489599, 214},
    // Pixels off the axes, in all four quadrants around the centre.
    {640, 480, 0, 100, 37, 488535, 64329, 235},
    {640, 480, 1, 100, 37, 282646, 64329, 181},
    {640, 480, 2, 100, 37, 149324, 64329, 236},
    {640, 480, 3, 100, 37, 37667, 64329, 241},
    {640, 480, 0, 601, 455, 577428, 316308, 250},
    {640, 480, 1, 601, 455, 92285, 316308, 90},
    {640, 480, 2, 601, 455, 155826, 316308, 187},
    {640, 480, 3, 601, 455, 9470, 316308, 253},
    {640, 480, 1, 639, 479, 633925, 317096, 2},
    {640, 480, 3, 639, 479, 9, 317096, 253},
    {640, 480, 0, 500, 240, 293760, 367200, 165},
    {640, 480, 1, 500, 240, 7233, 367200, 251},
    {640, 480, 2, 500, 240, 112873, 367200, 235},
    {640, 480, 3, 500, 240, 102978, 367200, 173},
    // A 3-wide frame: the linear corner is the double below 3 and stays.
    {3, 720, 0, 0, 0, 3059, 487, 255},
    // 1080 rows: above the centre v is 1080 exactly and wraps to 0.
    {1920, 1080, 0, 960, 0, 960127, 0, 177},
    // The double fold's corner lands within rounding of twice the width and
    // here wraps once, to just below the width.
    {1920, 1080, 1, 0, 0, 1958399, 185565, 0},
    {1920, 1080, 2, 1234, 567, 213618, 808979, 155},
    {1920, 1080, 3, 17, 1000, 5174, 354970, 254},
    {641, 479, 1, 77, 300, 64507, 141081, 234},
    {641, 479, 2, 640, 0, 156754, 416454, 128},
    // Quarter size: geometry 2048 x 1152 from an 8192 x 4608 frame.
    {8192, 4608, 0, 1024, 576, 0, 587520, 0},
    {8192, 4608, 1, 0, 0, 2088959, 197936, 0},
    {8192, 4608, 2, 2047, 1151, 500798, 785517, 128},
    {8192, 4608, 3, 300, 900, 179686, 372452, 230},
    // Quarter size with sides not multiples of 4 (geometry 1025.25 x 3.25,
    // 1025 x 3 map pixels): v of 3.13 rows would address position 12 of a
    // 12-position table, so it stops at the last position (3071 >> 8 = 11).
    {4101, 13, 0, 513, 0, 3402, 3071, 1},
    {4101, 13, 1, 513, 0, 6734, 3071, 2},
    {4101, 13, 1, 1024, 2, 1024631, 2485, 1},
    {4101, 13, 3, 1000, 0, 2974, 2488, 254},
};

TEST(PolarPatternMaps, EntriesMatchTheFormulas) {
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::vector<MorphMapEntry>>> built;
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pattern " << c.pattern << " at (" << c.x
                                        << ", " << c.y << ")");
        const MorphGeometry g = geometryOf(c.width, c.height);
        auto& maps = built[{c.width, c.height}];
        if (maps.empty())
            for (PolarPattern p : kPatterns)
                maps.push_back(builtMap(g, p));
        const MorphMapEntry& e = maps[c.pattern][size_t(c.y) * g.mapWidth + c.x];
        EXPECT_EQ(e.srcX, c.srcX);
        EXPECT_EQ(e.srcY, c.srcY);
        EXPECT_EQ(e.shade, c.shade);
    }
}

// The swell and the rise-return never wrap: their largest source column is
// the profile's peak, about 153.7 and 107.0 map pixels at 640 x 480.
TEST(PolarPatternMaps, SwellAndRiseReturnPeakWithoutWrapping) {
    const MorphGeometry g = geometryOf(640, 480);
    const std::pair<PolarPattern, int32_t> peaks[] = {{PolarPattern::sineSwellPolarMap, 156753},
                                                      {PolarPattern::riseReturnPolarMap, 109110}};
    for (const auto& [pattern, peak] : peaks) {
        const std::vector<MorphMapEntry> map = builtMap(g, pattern);
        const auto largest = std::max_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
            return a.srcX < b.srcX;
        });
        EXPECT_EQ(largest->srcX, peak);
    }
}

// Every entry addresses the engine's tables and has a weight of 0 to 255,
// also on quarter-size sides that are not multiples of 4 and on odd sides.
TEST(PolarPatternMaps, EveryEntryAddressesItsTables) {
    const uint32_t sizes[][2] = {{640, 480}, {641, 479}, {3, 720}, {4101, 13}, {5003, 9}, {4099, 4103}, {7, 4099}};
    for (const auto& size : sizes) {
        const MorphGeometry g = geometryOf(size[0], size[1]);
        for (PolarPattern p : kPatterns) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " pattern " << int(p));
            for (const MorphMapEntry& e : builtMap(g, p)) {
                ASSERT_GE(e.srcX, 0);
                ASSERT_GE(e.srcY, 0);
                ASSERT_LT(e.srcX >> 8, 4 * g.mapWidth);
                ASSERT_LT(e.srcY >> 8, 4 * g.mapHeight);
                ASSERT_GE(e.shade, 0);
                ASSERT_LE(e.shade, 255);
            }
        }
    }
}

TEST(PolarPatternMaps, SameWithOneThreadAndWithEightInAnyBlockOrder) {
    const MorphGeometry geometries[] = {geometryOf(641, 479), geometryOf(4103, 410)};
    const int saved = omp_get_max_threads();
    for (const MorphGeometry& g : geometries) {
        for (PolarPattern p : kPatterns) {
            omp_set_num_threads(1);
            const std::vector<MorphMapEntry> serial = builtMap(g, p);
            omp_set_num_threads(8);
            setParallelScrambledOrderForTesting(true);
            const std::vector<MorphMapEntry> parallel = builtMap(g, p);
            setParallelScrambledOrderForTesting(false);
            EXPECT_TRUE(sameEntries(serial, parallel)) << "pattern " << int(p) << ", width " << g.mapWidth;
        }
    }
    omp_set_num_threads(saved);
}

// A map without entries is left as it was.
TEST(PolarPatternMaps, EmptyMapWritesNothing) {
    MorphGeometry g = geometryOf(640, 480);
    const int32_t sides[][2] = {{0, 480}, {640, 0}, {-1, 480}};
    for (const auto& side : sides) {
        g.mapWidth = side[0];
        g.mapHeight = side[1];
        MorphMapEntry sentinel{-7, -7, -7};
        buildPolarPatternMap(&sentinel, PolarPattern::linearPolarMap, g, halfDiagonalOf(g));
        EXPECT_EQ(sentinel.srcX, -7);
        EXPECT_EQ(sentinel.srcY, -7);
        EXPECT_EQ(sentinel.shade, -7);
    }
}

}  // namespace
