// XolSwirler2's and XolBulge1's map builders on their own: quarter-size
// geometry, the tables' range on every side, and threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <map>
#include <tuple>
#include <vector>

#include "morph/bulge_maps.h"
#include "morph/swirl2_maps.h"
#include "platform/parallel_loop.h"
#include "tests/morph/map_checks.h"

namespace {

MorphGeometry geometryOf(uint32_t width, uint32_t height) {
    return morphGeometryFor(VideoInfoStruct{width, height, 2, 1});
}

const BulgeMapRow& bulgeRow(int slot) {
    return slot < 3 ? kBulgeTargetRows[slot] : kBulgeStartRow;
}

// Map `slot` of a plug-in: 0 to 2 the targets, 3 the start map.
std::vector<MorphMapEntry> bulgeMap(const MorphGeometry& g, int slot) {
    std::vector<MorphMapEntry> map(size_t(g.mapWidth) * g.mapHeight);
    buildBulgeMap(map.data(), bulgeRow(slot), g, bulgeGeometryFor(g));
    return map;
}

constexpr V2MapFormula kV2Slots[4] = {radialWaveMap, sineChirpMap, phaseWaveMap, spiralRippleMap};

std::vector<MorphMapEntry> v2Map(const MorphGeometry& g, int slot) {
    std::vector<MorphMapEntry> map(size_t(g.mapWidth) * g.mapHeight);
    buildV2Map(map.data(), kV2Slots[slot], g);
    return map;
}

struct EntryCase {
    uint32_t width, height;
    int slot, x, y;
    int32_t srcX, srcY;
    int16_t shade;
};

void expectEntries(std::vector<MorphMapEntry> (*build)(const MorphGeometry&, int), const EntryCase* cases,
                   size_t count) {
    std::map<std::tuple<uint32_t, uint32_t, int>, std::vector<MorphMapEntry>> built;
    for (size_t i = 0; i < count; ++i) {
        const EntryCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " map " << c.slot << " pixel " << c.x
                                        << "," << c.y);
        const MorphGeometry g = geometryOf(c.width, c.height);
        auto [map, isNew] = built.try_emplace({c.width, c.height, c.slot});
        if (isNew)
            map->second = build(g, c.slot);
        const MorphMapEntry e = map->second[size_t(c.y) * g.mapWidth + c.x];
        EXPECT_EQ(e.srcX, c.srcX);
        EXPECT_EQ(e.srcY, c.srcY);
        EXPECT_EQ(e.shade, c.shade);
    }
}

// Quarter size works in map pixels about the quarter centre. A width that is
// not a multiple of 4 sets the start map's whole-pixel profile widths apart
// from the targets' unrounded ones.
TEST(BulgeMaps, QuarterSizeEntries) {
    const EntryCase cases[] = {
        {8192, 4608, 1, 100, 50, 1498629, 964214, 75},
        {4101, 4121, 0, 1000, 3, 704443, 333811, 254},
        {4101, 4121, 1, 1000, 3, 322573, 735148, 21},
        {4101, 4121, 2, 1000, 3, 397303, 656243, 142},
        {4101, 4121, 3, 1000, 3, 692196, 348469, 254},
    };
    expectEntries(bulgeMap, cases, std::size(cases));
}

// The centre pixel maps onto the centre in every formula; off the centre
// the quarter geometry sets the values.
TEST(V2SwirlMaps, QuarterSizeEntries) {
    const EntryCase cases[] = {
        {8192, 4608, 0, 1024, 576, 1044480, 587520, 255}, {8192, 4608, 1, 1024, 576, 1044480, 587520, 255},
        {8192, 4608, 2, 1024, 576, 1044480, 587520, 255}, {8192, 4608, 3, 1024, 576, 1044480, 587520, 255},
        {8192, 4608, 0, 100, 50, 94448, 331276, 255},      {8192, 4608, 1, 100, 50, 1723140, 1081564, 255},
        {8192, 4608, 2, 100, 50, 1645634, 206445, 255},    {8192, 4608, 3, 100, 50, 12666, 706048, 255},
    };
    expectEntries(v2Map, cases, std::size(cases));
}

// Every entry must address the engine's tables, also on quarter-size sides
// that are not multiples of 4, and carry a weight from 0 to 255.
TEST(MapSets, EveryEntryAddressesItsTables) {
    const uint32_t sizes[][2] = {{640, 480}, {641, 479}, {270, 480}, {4097, 5}, {5000, 7}, {4103, 6}, {7, 4099}};
    for (const auto& size : sizes) {
        const MorphGeometry g = geometryOf(size[0], size[1]);
        for (auto build : {bulgeMap, v2Map}) {
            for (int slot = 0; slot < 4; ++slot) {
                SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " map " << slot);
                expectEntriesInsideTables(build(g, slot), g, build == v2Map);
            }
        }
    }
}

// One thread, eight threads, and eight with the row blocks handed out in a
// scrambled order all give the same maps.
TEST(MapSets, SameWithAnyThreadCountAndOrder) {
    const MorphGeometry geometries[] = {geometryOf(641, 479), geometryOf(4103, 410)};
    const int saved = omp_get_max_threads();
    for (const MorphGeometry& g : geometries) {
        for (auto build : {bulgeMap, v2Map}) {
            for (int slot = 0; slot < 4; ++slot) {
                omp_set_num_threads(1);
                const std::vector<MorphMapEntry> single = build(g, slot);
                omp_set_num_threads(8);
                const std::vector<MorphMapEntry> many = build(g, slot);
                setParallelScrambledOrderForTesting(true);
                const std::vector<MorphMapEntry> scrambled = build(g, slot);
                setParallelScrambledOrderForTesting(false);
                EXPECT_TRUE(sameEntries(single, many)) << "map " << slot << ", width " << g.mapWidth;
                EXPECT_TRUE(sameEntries(single, scrambled)) << "map " << slot << ", width " << g.mapWidth;
            }
        }
    }
    omp_set_num_threads(saved);
}

}  // namespace
