// XolBulge1 and XolSwirler2 as a host sees them: loaded with dlopen and
// driven through plugMain. The maps are read back from the instance record
// that instantiate hands out, to see which map lands in which slot.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "morph/morph_engine.h"
#include "tests/morph/morph_plugin_paths.h"

namespace {

enum : uint32_t { kMapBlendIndex = 0, kSwirlerMapIndex = 1, kShade = 10, kAlpha = 11, kFx = 12 };

// Map `slot` of an instance: 0 to 2 the targets, 3 the current map.
const MorphMapEntry* mapOf(FFInstanceID instance, int slot) {
    const auto* obj = static_cast<const MorphObj*>(instance);
    return slot < 3 ? obj->fTargetMaps[slot] : obj->fCurrentMap;
}

struct EntryCase {
    uint32_t width, height;
    int slot, x, y;
    int32_t srcX, srcY;
    int16_t shade;
};

// Each case's entry as instance creation leaves it, field by field; cases
// of one frame size share an instance, in the order given.
void expectCreatedEntries(const LoadedPlugin& plugin, const std::vector<EntryCase>& cases) {
    FFInstanceID instance = nullptr;
    for (size_t i = 0; i < cases.size(); ++i) {
        const EntryCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " map " << c.slot << " pixel " << c.x
                                        << "," << c.y);
        if (!instance)
            instance = instantiatePlugin(plugin, c.width, c.height, 1);
        ASSERT_NE(instance, nullptr);
        const MorphMapEntry& e = mapOf(instance, c.slot)[size_t(c.y) * c.width + c.x];
        EXPECT_EQ(e.srcX, c.srcX);
        EXPECT_EQ(e.srcY, c.srcY);
        EXPECT_EQ(e.shade, c.shade);
        if (i + 1 == cases.size() || cases[i + 1].width != c.width || cases[i + 1].height != c.height) {
            EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
            instance = nullptr;
        }
    }
}

// "Map Blend" 0.9 morphs once, at rate trunc(255 x 0.9) = 229, so after one
// frame every current entry is e + floor((g - e) x 229 / 256) for the
// selected target g and no other.
int selectedSlot(const LoadedPlugin& plugin, float swirlerMap) {
    const int w = 64, h = 48, n = w * h;
    FFInstanceID instance = instantiatePlugin(plugin, w, h, 2);
    EXPECT_NE(instance, nullptr);
    if (!instance)
        return -1;
    setParameter(plugin, instance, kMapBlendIndex, 0.9f);
    setParameter(plugin, instance, kSwirlerMapIndex, swirlerMap);
    const std::vector<MorphMapEntry> start(mapOf(instance, 3), mapOf(instance, 3) + n);
    const std::vector<uint8_t> input = makeTestFrame(w, h, 4);
    std::vector<uint8_t> output(input.size());
    EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, 4), FF_SUCCESS);
    const MorphMapEntry* current = mapOf(instance, 3);
    auto step = [](int32_t e, int32_t g) { return int32_t(e + int32_t(std::floor((g - e) * 229.0 / 256.0))); };
    int found = -1;
    for (int slot = 0; slot < 3; ++slot) {
        const MorphMapEntry* target = mapOf(instance, slot);
        bool all = true;
        for (int i = 0; i < n && all; ++i)
            all = current[i].srcX == step(start[i].srcX, target[i].srcX) &&
                  current[i].srcY == step(start[i].srcY, target[i].srcY) &&
                  current[i].shade == step(start[i].shade, target[i].shade);
        if (all)
            found = found == -1 ? slot : -2;
    }
    callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    return found;
}

// Each quarter of the range has its target; a boundary value belongs to
// the lower quarter, and the two lower quarters share the first target.
void expectTargetSelection(const LoadedPlugin& plugin) {
    const std::pair<float, int> cases[] = {
        {0.0f, 0}, {0.2f, 0}, {0.25f, 0}, {std::nextafter(0.25f, 1.0f), 0}, {0.3f, 0}, {0.5f, 0},
        {std::nextafter(0.5f, 1.0f), 1}, {0.51f, 1}, {0.75f, 1}, {std::nextafter(0.75f, 1.0f), 2}, {1.0f, 2},
    };
    for (const auto& [value, slot] : cases)
        EXPECT_EQ(selectedSlot(plugin, value), slot) << "\"Swirler Map\" " << value;
}

// Frames at 24 and 32 bits, full and quarter size, both walk directions; a
// fractional "FX Amount" at full size sets the fused cross-fade against the
// separate one.
const RenderCase kFrameCases[] = {
    {320, 240, 2, 1, {}},
    {320, 240, 1, 2, {{kShade, 1.0f}, {kAlpha, 1.0f}}},
    {321, 239, 1, 1, {{kFx, 0.4f}, {kSwirlerMapIndex, 0.3f}}},
    {321, 239, 2, 2, {{kFx, 0.7f}, {kAlpha, 0.5f}, {kSwirlerMapIndex, 0.9f}}},
    {4100, 8, 2, 1, {{kFx, 0.5f}}},
    {4100, 8, 1, 2, {{kSwirlerMapIndex, 0.9f}}},
};

const LoadedPlugin& bulge1() {
    return loadedMorphPlugin("XolBulge1");
}

const LoadedPlugin& swirler2() {
    return loadedMorphPlugin("XolSwirler2");
}

// What both plug-ins share with every morph plug-in, each with its own identity.
class MapSetPlugin : public testing::TestWithParam<MorphIdentity> {
protected:
    void SetUp() override { ASSERT_NE(plugin.plugMain, nullptr); }
    const LoadedPlugin& plugin = loadedMorphPlugin(GetParam().name);
};

TEST_P(MapSetPlugin, DeclaresItsIdentityTextsAndParameters) {
    expectMorphDeclarations(plugin, GetParam());
}

TEST_P(MapSetPlugin, InstantiateRefusesSizesTheEngineCannotIndex) {
    expectEngineSizeLimits(plugin);
}

TEST_P(MapSetPlugin, SwirlerMapSelectsTheTarget) {
    expectTargetSelection(plugin);
}

TEST_P(MapSetPlugin, CallPathsAndThreadCountsGiveTheSameFrames) {
    for (const RenderCase& c : kFrameCases)
        expectSameFramesOnEveryPath(plugin, c);
}

INSTANTIATE_TEST_SUITE_P(
    , MapSetPlugin,
    testing::Values(MorphIdentity{"qx0b", "XolBulge1", 900,
                                  "Semi-fixed displacement map morphing whole input (Note: not a general fisheye lens)"},
                    MorphIdentity{"qx0W", "XolSwirler2", 909,
                                  "Morph with 4 different predefined maps and options to control them - variation 2"}),
    [](const testing::TestParamInfo<MorphIdentity>& info) { return std::string(info.param.name); });

// Slots 0 to 2: triple sine, negated cosine, sine-cosine; 3: the start map.
TEST(Bulge1, MapsHoldTheirProfilesEntries) {
    expectCreatedEntries(bulge1(), {
        {640, 480, 0, 100, 50, 188950, 126093, 231},
        {640, 480, 1, 100, 50, 450628, 352087, 193},
        {640, 480, 2, 100, 50, 300196, 222169, 241},
        {640, 480, 3, 100, 50, 229733, 161315, 238},
        // The corner is at the half diagonal: the shades end there.
        {640, 480, 0, 0, 0, 186209, 139656, 255},
        {640, 480, 1, 0, 0, 463147, 347360, 0},
        {640, 480, 2, 0, 0, 395707, 296780, 127},
        {640, 480, 3, 0, 0, 215355, 161516, 253},
        // The centre's ray points along +y: 0.118 pixels below the centre.
        {640, 480, 0, 320, 240, 326400, 244920, 0},
        // The start map's angle offset leaves sin a a rounding step off 0.
        {1920, 1080, 3, 960, 540, 979199, 67176, 0},
        // A source above the frame wraps round to row 900.
        {1920, 1080, 1, 960, 540, 979200, 918000, 0},
    });
}

// Slots 0 to 2: radial wave, sine chirp, phase wave; 3: the spiral ripple
// start map. Every entry has the weight 255.
TEST(Swirler2, MapsHoldTheirFormulasEntries) {
    std::vector<EntryCase> cases = {
        {640, 480, 3, 0, 0, 588711, 438938, 255},
        {640, 480, 0, 0, 0, 353590, 137926, 255},
        // Below 0 before the wrap on both axes.
        {640, 480, 1, 0, 0, 425584, 357568, 255},
        {640, 480, 2, 0, 0, 58088, 246072, 255},
        {640, 480, 3, 100, 50, 332807, 17547, 255},
        // The row through the centre keeps Y on the centre.
        {640, 480, 0, 400, 240, 372860, 244800, 255},
    };
    for (int slot = 0; slot < 4; ++slot)
        cases.push_back({640, 480, slot, 320, 240, 326400, 244800, 255});
    expectCreatedEntries(swirler2(), cases);
}

}  // namespace
