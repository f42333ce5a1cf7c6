// XolSwirler1 as a host sees it: loaded with dlopen and driven through plugMain.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

namespace {

inline constexpr char kSwirler1Name[] = "XolSwirler1";
using Swirler1 = PluginFixture<kSwirler1Name>;

TEST_F(Swirler1, DeclaresItsIdentityTextsAndParameters) {
    const std::string description = expectDeclarations(
        plugin, {"qx0v",
                 "XolSwirler1",
                 915,
                 {{"Map Blend", 0.2f},    {"Swirler Map", 0.51f}, {"Scale X", 0.5f},       {"Scale Y", 0.854f},
                  {"Offset X", 0.5f},     {"Offset Y", 0.5f},     {"CosX SinX", 0.0f},     {"SinY SinY", 0.0f},
                  {"Transpose X", 0.55f}, {"Transpose Y", 0.55f}, {"Shade Amount", 0.75f}, {"Alpha Shade", 0.0f},
                  {"FX Amount", 1.0f}}});
    EXPECT_EQ(description, "Morph with 4 different predefined maps and options to control them - variation 1");
}

TEST_F(Swirler1, InstantiateRefusesSizesTheEngineCannotIndex) {
    struct Case {
        uint32_t w, h, depth;
        bool accepted;
    };
    const Case cases[] = {
        {0, 480, 2, false},    {640, 0, 2, false},   {32769, 16, 2, false}, {16, 32769, 1, false},
        {5000, 3, 2, false},   {3, 5000, 1, false},  {640, 480, 0, false},  {32768, 4, 2, true},
        {4, 32768, 1, true},   {5000, 7, 2, true},   {4097, 4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth);
        VideoInfoStruct vi{c.w, c.h, c.depth, 1};
        const uintptr_t r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi));
        if (!c.accepted) {
            EXPECT_EQ(r, uintptr_t(-1));
            continue;
        }
        ASSERT_NE(r, uintptr_t(-1));
        auto* instance = reinterpret_cast<FFInstanceID>(r);
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(int(c.w), int(c.h), bpp);
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), int(c.w), int(c.h), bpp), FF_SUCCESS);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

struct RenderCase {
    uint32_t width, height, depth, orientation;
    std::vector<std::pair<uint32_t, float>> params;
};

// Creates the instance on a fresh thread, where the random generator starts
// at 1, so every call gets the same maps; then renders `count` frames of the
// same input through one call path with the given OpenMP thread count.
Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              int count, const std::vector<uint8_t>& input) {
    std::vector<FrameSettings> perFrame(static_cast<size_t>(count));
    perFrame[0] = c.params;
    return renderOnFreshThread(plugin, VideoInfoStruct{c.width, c.height, c.depth, c.orientation}, perFrame, path,
                               threads, input);
}

enum : uint32_t { kSwirlerMap = 1, kCosXSinX = 6, kSinYSinY = 7, kTransposeX = 8, kShade = 10, kAlpha = 11, kFx = 12 };

// The same instance state gives the same frames through every call path,
// with the host's output apart from or on its input, and with any number of
// threads, at full and at quarter size.
TEST_F(Swirler1, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {640, 480, 1, 2, {{kShade, 1.0f}, {kAlpha, 1.0f}, {kCosXSinX, 0.3f}, {kSinYSinY, 0.7f}}},
        {641, 479, 2, 2, {{kAlpha, 0.6f}, {kCosXSinX, 0.5f}, {kSinYSinY, 0.25f}, {kTransposeX, 0.1f}}},
        {641, 479, 1, 1, {}},
        {4100, 8, 2, 1, {}},
        {4100, 8, 1, 2, {{kFx, 0.5f}, {kSwirlerMap, 0.9f}, {kShade, 0.0f}}},
    };
    const CallPath reference{FF_PROCESSFRAMEMULTI, false};
    const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                 {{FF_PROCESSFRAMECOPY, false}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 1}};
    const int frames = 3;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                        << c.orientation);
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
        const Rendering expected = renderOnFreshThread(plugin, c, reference, 8, frames, input);
        ASSERT_EQ(expected.results, std::vector<uint32_t>(frames + 1, FF_SUCCESS));
        for (const auto& frame : expected.frames)
            EXPECT_NE(frame, input);
        for (const auto& [path, threads] : variants) {
            SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ")
                                            << threads << " threads");
            const Rendering r = renderOnFreshThread(plugin, c, path, threads, frames, input);
            EXPECT_EQ(r.results, expected.results);
            for (int i = 0; i < frames; ++i)
                EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
        }
    }
}

TEST_F(Swirler1, FxAmountZeroGivesTheInputBack) {
    const uint32_t sizes[][3] = {{640, 480, 2}, {641, 479, 1}, {4100, 8, 2}, {4100, 8, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " depth " << s[2]);
        const int w = int(s[0]), h = int(s[1]), bpp = s[2] == 2 ? 4 : 3;
        FFInstanceID instance = instantiatePlugin(plugin, s[0], s[1], s[2]);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setParameter(plugin, instance, kFx, 0.0f));
        const std::vector<uint8_t> input = makeTestFrame(w, h, bpp);
        std::vector<uint8_t> output(input.size());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, bpp), FF_SUCCESS);
            EXPECT_TRUE(output == input) << "frame " << i;
        }
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

}  // namespace
