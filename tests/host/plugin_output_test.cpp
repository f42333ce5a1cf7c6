// Every plug-in through the copy call with its output on its own input or
// overlapping it, and the promise each declares about writing its output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/plugin_checks.h"

namespace {

// Where the host's output lies: in a buffer of its own, filled with
// `outputFill`, or `shift` bytes from the input in one buffer.
struct Layout {
    const char* what;
    uint32_t code;
    bool apart;
    long shift;
    uint8_t outputFill;
};

constexpr int kWidth = 640, kHeight = 480, kBpp = 4;

// A parameter setting by name, applied after creation.
struct Setting {
    const char* name;
    float value;
};

// The instance's frame size and depth code, and its settings.
struct FrameCase {
    const char* what;
    int width, height;
    uint32_t depth;
    std::vector<Setting> settings;
    bool givesInputBack;
};

int bytesPerPixelOf(const FrameCase& c) {
    return c.depth == 2 ? 4 : 3;
}

const FrameCase kLargeDefault{"640x480, 32 bits", kWidth, kHeight, 2, {}, false};

// The output frames of one instance, created on a fresh thread so that every
// layout starts from the same random state, one frame per input.
std::vector<std::vector<uint8_t>> render(const LoadedPlugin& plugin, const Layout& l,
                                         const std::vector<std::vector<uint8_t>>& inputs,
                                         const FrameCase& c = kLargeDefault) {
    std::vector<std::vector<uint8_t>> outputs;
    std::thread worker([&] {
        FFInstanceID instance = instantiatePlugin(plugin, uint32_t(c.width), uint32_t(c.height), c.depth);
        ASSERT_NE(instance, nullptr);
        for (const Setting& s : c.settings) {
            const int index = parameterIndex(plugin, s.name);
            ASSERT_GE(index, 0) << s.name;
            ASSERT_TRUE(setParameter(plugin, instance, uint32_t(index), s.value)) << s.name;
        }
        for (const std::vector<uint8_t>& input : inputs) {
            const size_t bytes = input.size();
            std::vector<uint8_t> buffer(bytes + size_t(std::labs(l.shift)) + (l.apart ? bytes : 0), l.outputFill);
            uint8_t* in = buffer.data() + (l.shift < 0 ? size_t(-l.shift) : 0);
            std::memcpy(in, input.data(), bytes);
            uint8_t* out = l.apart ? buffer.data() + buffer.size() - bytes : in + l.shift;
            const uint32_t r = l.code == FF_PROCESSFRAMEMULTI
                                   ? processMulti(plugin, instance, in, out, c.width, c.height, bytesPerPixelOf(c))
                                   : processCopy(plugin, instance, in, out);
            EXPECT_EQ(r, FF_SUCCESS);
            outputs.emplace_back(out, out + bytes);
        }
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    });
    worker.join();
    return outputs;
}

// Outputs on the input, some rows after and before it, and a few bytes
// before it, in one buffer, through the copy call and the multi-frame call.
std::vector<Layout> overlappingLayouts(long rowBytes, int height) {
    std::vector<Layout> layouts;
    for (uint32_t code : {uint32_t(FF_PROCESSFRAMECOPY), uint32_t(FF_PROCESSFRAMEMULTI)}) {
        layouts.push_back({"on the input", code, false, 0, 0});
        layouts.push_back({"3 rows after the input", code, false, 3 * rowBytes, 0});
        layouts.push_back({"7 rows and a byte after the input", code, false, 7 * rowBytes + 1, 0});
        layouts.push_back({"3 rows before the input", code, false, -3 * rowBytes, 0});
        layouts.push_back({"half the frame before the input", code, false, -(height / 2) * rowBytes, 0});
        layouts.push_back({"3 bytes before the input", code, false, -3, 0});
    }
    return layouts;
}

// Settings under which a plug-in's output rows read input rows furthest
// from their own: for the lenses, a few large ones that move.
std::vector<Setting> farReachingSettings(const std::string& plugin) {
    if (plugin == "XolGlassOrbs1")
        return {{"Lens Strength", 0.6f}, {"Num Lenses", 1.0f}, {"Dot Scale", 0.5f}, {"Speed", 0.8f}};
    return {};
}

class PluginOutput : public testing::TestWithParam<const char*> {};

// An output that overlaps the input gives what a separate output gets: the
// plug-in's own overlap check decides through the multi-frame call, the
// copy call's adapter through the copy call. An odd row width, both depths
// and several frames, so that moving lenses cross the overlapping rows; a
// part fade, and no fade at all, where "FX Amount" allows.
TEST_P(PluginOutput, CopyOntoOverlappingBuffersGivesTheSeparateBuffersFrames) {
    const LoadedPlugin& plugin = sharedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    const std::vector<Setting> settings = farReachingSettings(GetParam());
    std::vector<FrameCase> cases = {kLargeDefault,
                                    {"321x203, 32 bits", 321, 203, 2, settings, false},
                                    {"321x203, 24 bits", 321, 203, 1, settings, false}};
    if (parameterIndex(plugin, "FX Amount") >= 0) {
        cases.push_back({"321x203, 24 bits, FX Amount 0.5", 321, 203, 1, {{"FX Amount", 0.5f}}, false});
        cases.push_back({"321x203, 32 bits, FX Amount 0", 321, 203, 2, {{"FX Amount", 0.0f}}, true});
    }
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int bpp = bytesPerPixelOf(c);
        std::vector<std::vector<uint8_t>> inputs;
        for (uint32_t seed = 1; seed <= (c.width == kWidth ? 2u : 4u); ++seed)
            inputs.push_back(makeTestFrame(c.width, c.height, bpp, seed));
        const Layout separate{"separate", FF_PROCESSFRAMECOPY, true, 0, 0x5A};
        const auto expected = render(plugin, separate, inputs, c);
        ASSERT_EQ(expected.size(), inputs.size());
        if (c.givesInputBack)
            EXPECT_TRUE(expected == inputs);
        else
            EXPECT_NE(expected[0], inputs[0]);
        for (const Layout& l : overlappingLayouts(long(c.width) * bpp, c.height)) {
            SCOPED_TRACE(testing::Message() << "code " << l.code << ", " << l.what);
            const auto got = render(plugin, l, inputs, c);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i] == expected[i]) << "frame " << i;
        }
    }
}

// Every plug-in writes every output byte: the same frames whatever its
// output held before.
TEST_P(PluginOutput, EveryOutputByteIsWrittenWhateverItHeldBefore) {
    const LoadedPlugin& plugin = sharedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    const std::vector<std::vector<uint8_t>> inputs = {makeTestFrame(kWidth, kHeight, kBpp, 3),
                                                      makeTestFrame(kWidth, kHeight, kBpp, 4)};
    const auto zeros = render(plugin, {"zeros", FF_PROCESSFRAMEMULTI, true, 0, 0x00}, inputs);
    const auto ones = render(plugin, {"ones", FF_PROCESSFRAMEMULTI, true, 0, 0xFF}, inputs);
    ASSERT_EQ(zeros.size(), inputs.size());
    ASSERT_EQ(ones.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_TRUE(zeros[i] == ones[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Listed, PluginOutput,
                         testing::Values("XolSwirler1", "XolSwirler2", "XolBulge1", "XolMesmeric1", "XolTubeRide1",
                                         "XolLumaPush1", "XolMirrorPrisms1", "XolGlassOrbs1", "XolSpheres1"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
