// XolGlassOrbs1 as a host sees it: loaded with dlopen and driven through plugMain.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tests/support/plugin_checks.h"

namespace {

// Fixture whose tests reach the library through the inherited plugin member; the name given to
// PluginTest selects which library is loaded.
class GlassOrbs1 : public PluginTest {
protected:
    GlassOrbs1() : PluginTest("XolGlassOrbs1") {}
};

// Indices follow the parameter order checked in the identity test: 9 is "Origin Y", 11 "Translate
// X", 14 "Alpha Switch", and 15 is the sixteenth slot, the one with an empty name and default 0.
enum : uint32_t { kDrawSwitch = 0, kDotScale = 1, kLensStrength = 2, kSpeed = 3, kNumLenses = 4, kAngleX = 5,
                  kOriginY = 9, kTranslateX = 11, kAlphaSwitch = 14, kUnused = 15 };

TEST_F(GlassOrbs1, DeclaresItsIdentityTextsAndParameters) {
    // The code, name and number must match the plugin's info, and the returned extended info is
    // used below for the description.
    const PlugExtendedInfoStruct* extended = expectIdentity(plugin, "qw4e", "XolGlassOrbs1", 887);
    ASSERT_NE(extended, nullptr);
    // Each pair is a name with its default value, in index order, sixteen in all.
    expectParameters(plugin, {{"Draw Switch!", 0.5f}, {"Dot Scale", 0.35f},  {"Lens Strength", 0.08f},
                              {"Speed", 0.15f},       {"Num Lenses", 0.25f}, {"Angle X", 0.5f},
                              {"Angle Y", 0.5f},      {"Angle Z", 0.5f},     {"Origin X", 0.5f},
                              {"Origin Y", 0.5f},     {"Origin Z", 0.5f},    {"Translate X", 0.5f},
                              {"Translate Y", 0.5f},  {"Translate Z", 0.5f}, {"Alpha Switch", 0.0f},
                              {"", 0.0f}});
    // A null description becomes an empty string, so the assertion below fails instead of
    // dereferencing null.
    const std::string description = extended->description ? extended->description : "";
    ASSERT_FALSE(description.empty());
    EXPECT_EQ(description.back(), '!');  // one exclamation
}

TEST_F(GlassOrbs1, InstantiateRefusesOtherDepths) {
    // Each entry is width, height, depth and whether instantiation succeeds: depths 0 and 3 are
    // refused, while depths 1 and 2 are accepted even at 4097x2 and 1x1.
    expectInstantiateAnswers(plugin, {{640, 480, 0, false}, {640, 480, 3, false}, {4096, 2, 1, true},
                                      {4097, 2, 2, true}, {1, 1, 2, true}});
}

using Settings = FrameSettings;

// One frame per entry of perFrame, every run with the same scatter.
Rendering renderOnFreshThread(const LoadedPlugin& plugin, uint32_t w, uint32_t h, uint32_t depth,
                              const std::vector<Settings>& perFrame, CallPath path = {FF_PROCESSFRAMEMULTI, false},
                              int threads = 8) {
    // The per-frame settings and inputs are passed separately, so the case carries an empty
    // settings list.
    const RenderCase c{w, h, depth, 1, {}};
    // Depth 2 means 4-byte pixels and any other depth 3-byte pixels; the same rule is used
    // wherever a test frame is built.
    const std::vector<uint8_t> input = makeTestFrame(int(w), int(h), depth == 2 ? 4 : 3);
    return renderOnFreshThread(plugin, c, path, threads, std::vector<std::vector<uint8_t>>(perFrame.size(), input),
                               perFrame);
}

// Drawing on, on, off and on again (a fresh scatter), with parameters that
// move, turn and overlap the lenses.
TEST_F(GlassOrbs1, CallPathsAndThreadCountsGiveTheSameFrames) {
    // High strength, all lenses, a turned angle, high speed and the alpha switch on, so each frame
    // differs clearly from its input.
    const Settings busy = {{kLensStrength, 0.6f}, {kNumLenses, 1.0f}, {kDotScale, 0.5f}, {kAngleX, 0.6f},
                           {kSpeed, 0.8f}, {kAlphaSwitch, 1.0f}};
    // Five frames: busy, unchanged, drawing off (0.1 is at or below the 0.2 threshold), drawing on
    // again, and unchanged.
    const std::vector<Settings> frames = {busy, {}, {{kDrawSwitch, 0.1f}}, {{kDrawSwitch, 0.9f}}, {}};
    // The largest is over 128 KiB at 24 bits, so the adapters' copies come in several blocks.
    const std::pair<uint32_t, uint32_t> sizes[] = {{160, 120}, {97, 61}, {321, 203}};
    for (const auto& [w, h] : sizes) {
        for (uint32_t depth : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " depth " << depth);
            const Rendering expected = renderOnFreshThread(plugin, w, h, depth, frames);
            // The reference must succeed on every call, with one more result than there are
            // frames.
            ASSERT_EQ(expected.results, std::vector<uint32_t>(frames.size() + 1, FF_SUCCESS));
            const std::vector<uint8_t> input = makeTestFrame(int(w), int(h), depth == 2 ? 4 : 3);
            // The lenses change the picture.
            EXPECT_NE(expected.frames[0], input);
            // At "Speed" 0.8 the lenses move between frames even though no parameter changed.
            EXPECT_NE(expected.frames[1], expected.frames[0]);
            // With drawing off, the input passes through untouched.
            EXPECT_EQ(expected.frames[2], input);
            // Each call path, in place or not, with 8 threads or 1, is compared against the
            // reference: the multi-frame call, not in place, on 8 threads.
            const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                         {{FF_PROCESSFRAMECOPY, false}, 8},
                                                         {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                         {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                         {{FF_PROCESSFRAMECOPY, false}, 1},
                                                         {{FF_PROCESSFRAMECOPY, true}, 8},
                                                         {{FF_PROCESSFRAME, false}, 1}};
            for (const auto& [path, threads] : variants) {
                SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ")
                                                << threads << " threads");
                // Each run starts on a fresh thread with the same scatter, so frames can be
                // compared byte for byte.
                const Rendering r = renderOnFreshThread(plugin, w, h, depth, frames, path, threads);
                EXPECT_EQ(r.results, expected.results);
                for (size_t i = 0; i < frames.size(); ++i)
                    EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
            }
        }
    }
}

TEST_F(GlassOrbs1, SwitchedOffOrWithoutStrengthTheInputComesBack) {
    // Each case must give back the input: draw switch at exactly 0.2 counts as off, and with
    // drawing on by default, zero or negative strength also draws nothing.
    const Settings cases[] = {
        {{kDrawSwitch, 0.2f}},
        {{kDrawSwitch, 0.2f}, {kAlphaSwitch, 1.0f}, {kLensStrength, 1.0f}},
        {{kDrawSwitch, 0.0f}, {kLensStrength, -3.0f}},
        {{kLensStrength, 0.0f}, {kNumLenses, 1.0f}},
        {{kLensStrength, -0.5f}, {kAlphaSwitch, 0.9f}},
    };
    for (const Settings& settings : cases) {
        for (uint32_t depth : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "case " << (&settings - cases) << " depth " << depth);
            // The settings are followed by two unchanged frames, so the off state must hold across
            // frames without being set again.
            const Rendering r = renderOnFreshThread(plugin, 160, 120, depth, {settings, {}, {}});
            const std::vector<uint8_t> input = makeTestFrame(160, 120, depth == 2 ? 4 : 3);
            for (const auto& frame : r.frames)
                EXPECT_TRUE(frame == input);
        }
    }
    // Just above the threshold the lenses are drawn.
    const Rendering on = renderOnFreshThread(plugin, 160, 120, 2, {{{kDrawSwitch, 0.2000001f}}});
    // The same check on 4-byte pixels, after the threshold has been crossed.
    EXPECT_NE(on.frames[0], makeTestFrame(160, 120, 4));
}

// With "Speed" 0 the lenses stay where the scatter put them; switching
// drawing off and on scatters them anew; parameter 16 changes nothing.
TEST_F(GlassOrbs1, LensStateAcrossFrames) {
    // Speed 0, an unchanged frame, drawing off at 0.2, then on again at 0.5.
    const Rendering still = renderOnFreshThread(
        plugin, 160, 120, 2, {{{kSpeed, 0.0f}}, {}, {{kDrawSwitch, 0.2f}}, {{kDrawSwitch, 0.5f}}});
    // Nothing moves at speed 0.
    EXPECT_EQ(still.frames[1], still.frames[0]);
    // Turning drawing back on scatters the lenses anew, so the picture differs from the first
    // frame.
    EXPECT_NE(still.frames[3], still.frames[0]);

    // Default settings, so the lenses move from the second frame on.
    const Rendering moving = renderOnFreshThread(plugin, 160, 120, 2, {{}, {}});
    EXPECT_EQ(moving.frames[0], still.frames[0]);  // the same scatter
    EXPECT_NE(moving.frames[1], moving.frames[0]);

    // The parameter with the empty name, set to two different values, leaves every frame as the
    // default run gives it.
    const Rendering unused = renderOnFreshThread(plugin, 160, 120, 2, {{{kUnused, 1.0f}}, {{kUnused, 0.3f}}});
    EXPECT_EQ(unused.frames, moving.frames);
}

TEST_F(GlassOrbs1, PixelSizesOtherThanThreeAndFour) {
    // Depth 2, so the instance is sized for 4-byte pixels.
    FFInstanceID instance = instantiatePlugin(plugin, 64, 48, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> input = makeTestFrame(64, 48, 4);
    for (int bpp : {2, 1, 0}) {
        // Filled with 0x5A so that untouched bytes can be told apart from written ones.
        std::vector<uint8_t> output(input.size(), 0x5A);
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), 64, 48, bpp), FF_SUCCESS);
        // Only the first 64 x 48 x bpp bytes are written, all as 0xFF; at bpp 0 nothing is
        // written.
        const size_t filled = size_t(64) * 48 * bpp;
        EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + filled), std::vector<uint8_t>(filled, 0xFF));
        EXPECT_EQ(std::vector<uint8_t>(output.begin() + filled, output.end()),
                  std::vector<uint8_t>(output.size() - filled, 0x5A));
    }
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);

    // Pixels larger than the instance's would overrun its buffers.
    instance = instantiatePlugin(plugin, 64, 48, 1);
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> output(input.size(), 0x5A);
    // Error reports are captured between startCapture and finishCapture, so the single report can
    // be checked.
    ReportCapture capture;
    startCapture(&capture);
    EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), 64, 48, 4), FF_FAIL);
    const std::vector<ErrorReportLine> reports = finishCapture(&capture);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].caption, "Xol_Multi");
    EXPECT_EQ(reports[0].text, "Error: No valid input data present");
    // A refused frame leaves the output buffer as it was.
    EXPECT_EQ(output, std::vector<uint8_t>(input.size(), 0x5A));
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}

}  // namespace
