// XolSwirler1 as a host sees it: loaded with dlopen and driven through plugMain.
#include <gtest/gtest.h>

#include <vector>

#include "platform/resize_cubic.h"
#include "tests/morph/morph_plugin_paths.h"

namespace {

class Swirler1 : public PluginTest {
protected:
    Swirler1() : PluginTest("XolSwirler1") {}
};

TEST_F(Swirler1, DeclaresItsIdentityTextsAndParameters) {
    expectMorphDeclarations(plugin, {"qx0v", "XolSwirler1", 915,
                                     "Morph with 4 different predefined maps and options to control them - variation 1"});
}

TEST_F(Swirler1, InstantiateRefusesSizesTheEngineCannotIndex) {
    expectEngineSizeLimits(plugin);
}

enum : uint32_t { kSwirlerMap = 1, kCosXSinX = 6, kSinYSinY = 7, kTransposeX = 8, kShade = 10, kAlpha = 11, kFx = 12 };

// The same instance state gives the same frames through every call path,
// with the host's output apart from or on its input, and with any number of
// threads, at full and at quarter size. A fractional "FX Amount" at full
// size sets the fused cross-fade against the separate one for both pixel
// sizes.
TEST_F(Swirler1, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {640, 480, 1, 2, {{kShade, 1.0f}, {kAlpha, 1.0f}, {kCosXSinX, 0.3f}, {kSinYSinY, 0.7f}}},
        {641, 479, 2, 2, {{kAlpha, 0.6f}, {kCosXSinX, 0.5f}, {kSinYSinY, 0.25f}, {kTransposeX, 0.1f}}},
        {641, 479, 1, 1, {}},
        {4100, 8, 2, 1, {}},
        {4100, 8, 1, 2, {{kFx, 0.5f}, {kSwirlerMap, 0.9f}, {kShade, 0.0f}}},
        {320, 240, 1, 1, {{kFx, 0.4f}}},
        {320, 240, 2, 2, {{kFx, 0.7f}, {kAlpha, 0.5f}}},
    };
    for (const RenderCase& c : cases)
        expectSameFramesOnEveryPath(plugin, c);
}

TEST_F(Swirler1, FxAmountZeroGivesTheInputBack) {
    const uint32_t sizes[][3] = {{640, 480, 2}, {641, 479, 1}, {4100, 8, 2}, {4100, 8, 1}};
    for (const auto& s : sizes)
        expectInputBackAtZeroFxAmount(plugin, kFx, s[0], s[1], s[2]);
}

// A host record whose input slot claims a pixel size the enlargement cannot
// take: the frame fails with the resize's own status for a refused pixel
// format, not the failure of a refused size, and the output stays unwritten.
TEST_F(Swirler1, QuarterSizeFrameOfAPixelSizeTheEnlargementRefusesAnswersItsStatus) {
    const int w = 4100, h = 9;
    FFInstanceID instance = instantiatePlugin(plugin, w, h, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> input = makeTestFrame(w, h, 4);
    for (int bytesPerPixel : {0, 1, 2}) {
        std::vector<uint8_t> output(input.size(), 0x5A);
        HostFrameRecord r;
        makeHostFrameRecord(&r, input.data(), output.data(), w, h, 4);
        r.input.bytesPerPixel = bytesPerPixel;
        const uintptr_t result = callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&r.record), instance);
        EXPECT_EQ(result, uintptr_t(intptr_t(kResizeBadChannels))) << "pixel size " << bytesPerPixel;
        EXPECT_EQ(output, std::vector<uint8_t>(input.size(), 0x5A)) << "pixel size " << bytesPerPixel;
    }
    // A good frame still renders after the refusals.
    std::vector<uint8_t> output(input.size());
    EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, 4), FF_SUCCESS);
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}

}  // namespace

namespace {

// XolSwirler1 built with the allocator's hooks. Creation is failed at each of
// the allocations a good creation asks for, in turn (the host's records, the
// frames, the maps, the polar map's tables, the zoom and index tables):
// every one answers FF_FAIL and keeps no block.
TEST(Swirler1Creation, FailsAndKeepsNothingWhenAnyAllocationFails) {
    LoadedPlugin plugin;
    std::string error;
    ASSERT_TRUE(loadPlugin(pluginPath("XolTestSwirler1"), &plugin, &error)) << error;
    auto failAfter = reinterpret_cast<void (*)(long)>(pluginSymbol(plugin, "xolTestFailAllocationAfter"));
    auto live = reinterpret_cast<long (*)()>(pluginSymbol(plugin, "xolTestLiveAllocations"));
    auto requests = reinterpret_cast<long (*)()>(pluginSymbol(plugin, "xolTestAllocationRequests"));
    ASSERT_TRUE(failAfter && live && requests);
    const uint32_t sizes[][3] = {{64, 48, 2}, {4100, 8, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " depth " << s[2]);
        const long start = live();
        const long before = requests();
        FFInstanceID good = instantiatePlugin(plugin, s[0], s[1], s[2]);
        ASSERT_NE(good, nullptr);
        const long asked = requests() - before;
        EXPECT_EQ(callRaw(plugin, FF_DEINSTANTIATE, mixedNumber(0), good), uintptr_t(FF_SUCCESS));
        ASSERT_EQ(live(), start);
        for (long n = 0; n < asked; ++n) {
            failAfter(n);
            FFInstanceID instance = instantiatePlugin(plugin, s[0], s[1], s[2]);
            failAfter(-1);
            EXPECT_EQ(instance, nullptr) << "allocation " << n << " of " << asked << " failed";
            if (instance)
                callRaw(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
            EXPECT_EQ(live(), start) << "allocation " << n << " of " << asked << " failed";
        }
    }
    unloadPlugin(&plugin);
}

}  // namespace
