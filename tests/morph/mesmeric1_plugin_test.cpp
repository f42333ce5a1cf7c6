// XolMesmeric1 as a host sees it: loaded with dlopen and driven through
// plugMain. The instance handle is the instance record, so the tests read
// its maps where a host would see only pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "morph/morph_engine.h"
#include "tests/morph/map_checks.h"
#include "tests/morph/morph_plugin_paths.h"
#include "tests/support/plugin_host.h"

namespace {

class Mesmeric1 : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin.plugMain, nullptr); }
    const LoadedPlugin& plugin = loadedMorphPlugin("XolMesmeric1");
};

enum : uint32_t { kBlend = 0, kSwirler = 1, kCosX = 6, kSinY = 7, kTransX = 8, kShade = 10, kAlpha = 11, kFx = 12 };

struct Instance {
    const LoadedPlugin& plugin;
    FFInstanceID handle;
    int width, height, bytesPerPixel;
    MorphGeometry geometry;

    Instance(const LoadedPlugin& p, uint32_t w, uint32_t h, uint32_t depth = 2)
        : plugin(p), handle(instantiatePlugin(p, w, h, depth)), width(int(w)), height(int(h)),
          bytesPerPixel(depth == 2 ? 4 : 3), geometry(morphGeometryFor(VideoInfoStruct{w, h, depth, 1})) {}
    ~Instance() {
        if (handle) {
            EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), handle), FF_SUCCESS);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    MorphObj* record() const { return static_cast<MorphObj*>(handle); }
    size_t builtEntries() const { return size_t(geometry.mapWidth) * geometry.mapHeight; }
    std::vector<MorphMapEntry> map(const MorphMapEntry* m) const { return {m, m + builtEntries()}; }
    uint32_t frame() {
        const std::vector<uint8_t> input = makeTestFrame(width, height, bytesPerPixel);
        std::vector<uint8_t> output(input.size());
        return processMulti(plugin, handle, input.data(), output.data(), width, height, bytesPerPixel);
    }
};

TEST_F(Mesmeric1, DeclaresItsIdentityTextsAndParameters) {
    expectMorphDeclarations(plugin, {"qw40", "XolMesmeric1", 917,
                                     "The ultimate mesmerising mirrored tunnel trip: your video spun into rings and rays"});
}

// After creation the start map is the fourth target entry for entry, the
// four targets all differ, and each slot holds its own pattern.
TEST_F(Mesmeric1, StartMapEqualsTheFourthTargetAndEachSlotHoldsItsPattern) {
    const uint32_t sizes[][3] = {{640, 480, 2}, {641, 479, 1}, {4100, 8, 2}, {4101, 13, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        Instance m(plugin, s[0], s[1], s[2]);
        ASSERT_NE(m.handle, nullptr);
        MorphObj* r = m.record();
        EXPECT_EQ(r->targetIndex, 0);
        EXPECT_EQ(r->morphProgress, 0.0f);
        EXPECT_TRUE(sameEntries(m.map(r->fCurrentMap), m.map(r->fTargetMaps[3])));
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                EXPECT_FALSE(sameEntries(m.map(r->fTargetMaps[a]), m.map(r->fTargetMaps[b]))) << a << " vs " << b;
    }
    // Pixel (100, 37) of a 640 x 480 frame in each pattern, computed apart.
    Instance m(plugin, 640, 480);
    const MorphMapEntry expected[4] = {
        {488535, 64329, 235}, {282646, 64329, 181}, {149324, 64329, 236}, {37667, 64329, 241}};
    for (int slot = 0; slot < 4; ++slot) {
        const MorphMapEntry& e = m.record()->fTargetMaps[slot][37 * 640 + 100];
        EXPECT_EQ(e.srcX, expected[slot].srcX) << "slot " << slot;
        EXPECT_EQ(e.srcY, expected[slot].srcY) << "slot " << slot;
        EXPECT_EQ(e.shade, expected[slot].shade) << "slot " << slot;
    }
}

// One step of the default "Map Blend" (rate 51): each field moves by
// floor(difference x 51 / 256).
std::vector<MorphMapEntry> steppedToward(const std::vector<MorphMapEntry>& from, const std::vector<MorphMapEntry>& to) {
    std::vector<MorphMapEntry> out = from;
    for (size_t i = 0; i < out.size(); ++i) {
        auto step = [](int64_t a, int64_t b) { return a + int64_t(std::floor(double((b - a) * 51) / 256.0)); };
        out[i].srcX = int32_t(step(from[i].srcX, to[i].srcX));
        out[i].srcY = int32_t(step(from[i].srcY, to[i].srcY));
        out[i].shade = int16_t(step(from[i].shade, to[i].shade));
    }
    return out;
}

// Each quarter of "Swirler Map" has its own target, a boundary value
// belonging to the lower quarter. Above 0.75 the target is the start map, so
// the first frame leaves the map as it is.
TEST_F(Mesmeric1, EachQuarterOfSwirlerMapMorphsTowardItsOwnTarget) {
    struct Case {
        float swirlerMap;
        int index;
    };
    const Case cases[] = {{0.0f, 1},  {0.25f, 1}, {std::nextafter(0.25f, 1.0f), 2}, {0.5f, 2},
                          {0.51f, 3}, {0.75f, 3}, {std::nextafter(0.75f, 1.0f), 4}, {1.0f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swirlerMap);
        Instance m(plugin, 64, 48);
        ASSERT_TRUE(setParameter(plugin, m.handle, kSwirler, c.swirlerMap));
        MorphObj* r = m.record();
        const std::vector<MorphMapEntry> start = m.map(r->fCurrentMap);
        ASSERT_EQ(m.frame(), FF_SUCCESS);
        EXPECT_EQ(r->targetIndex, c.index);
        EXPECT_FLOAT_EQ(r->morphProgress, 0.2f);
        const std::vector<MorphMapEntry> target = m.map(r->fTargetMaps[c.index - 1]);
        EXPECT_TRUE(sameEntries(m.map(r->fCurrentMap), steppedToward(start, target)));
        if (c.index == 4) {
            EXPECT_TRUE(sameEntries(m.map(r->fCurrentMap), start));
        }
    }
}

// Moving between 0.2 and 0.3 changes the target and restarts the progress,
// from wherever the current map stands.
TEST_F(Mesmeric1, CrossingAQuarterRestartsTowardTheNewTarget) {
    Instance m(plugin, 64, 48);
    MorphObj* r = m.record();
    const float values[] = {0.2f, 0.2f, 0.3f};
    const float progress[] = {0.2f, 0.36f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(setParameter(plugin, m.handle, kSwirler, values[i]));
        const std::vector<MorphMapEntry> before = m.map(r->fCurrentMap);
        ASSERT_EQ(m.frame(), FF_SUCCESS);
        EXPECT_FLOAT_EQ(r->morphProgress, progress[i]) << "frame " << i;
        const int slot = values[i] < 0.25f ? 0 : 1;
        EXPECT_TRUE(sameEntries(m.map(r->fCurrentMap), steppedToward(before, m.map(r->fTargetMaps[slot]))))
            << "frame " << i;
    }
}

// The same frames through codes 3, 14 and 16 and with 1 or 8 threads, at full
// and quarter size, while a morph runs toward each of the four targets.
TEST_F(Mesmeric1, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {640, 480, 1, 2, {{kSwirler, 0.1f}, {kShade, 1.0f}, {kAlpha, 1.0f}, {kCosX, 0.3f}, {kSinY, 0.7f}}},
        {641, 479, 2, 2, {{kSwirler, 0.3f}, {kAlpha, 0.6f}, {kCosX, 0.5f}, {kSinY, 0.25f}, {kTransX, 0.1f}}},
        {641, 479, 1, 1, {{kSwirler, 0.9f}, {kBlend, 0.5f}}},
        {4100, 8, 2, 1, {{kSwirler, 0.3f}}},
        {4101, 13, 1, 2, {{kFx, 0.5f}, {kSwirler, 0.1f}, {kShade, 0.0f}}},
    };
    for (const RenderCase& c : cases)
        expectSameFramesOnEveryPath(plugin, c);
}

}  // namespace
