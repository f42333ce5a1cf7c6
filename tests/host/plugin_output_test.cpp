// Every plug-in through the copy call with its output on its own input or
// overlapping it, and the promise each declares about writing its output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/plug_obj.h"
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

// The output frames of one instance, created on a fresh thread so that every
// layout starts from the same random state, one frame per input.
std::vector<std::vector<uint8_t>> render(const LoadedPlugin& plugin, const Layout& l,
                                         const std::vector<std::vector<uint8_t>>& inputs) {
    std::vector<std::vector<uint8_t>> outputs;
    std::thread worker([&] {
        FFInstanceID instance = instantiatePlugin(plugin, kWidth, kHeight, 2);
        ASSERT_NE(instance, nullptr);
        for (const std::vector<uint8_t>& input : inputs) {
            const size_t bytes = input.size();
            std::vector<uint8_t> buffer(bytes + size_t(std::labs(l.shift)) + (l.apart ? bytes : 0), l.outputFill);
            uint8_t* in = buffer.data() + (l.shift < 0 ? size_t(-l.shift) : 0);
            std::memcpy(in, input.data(), bytes);
            uint8_t* out = l.apart ? buffer.data() + buffer.size() - bytes : in + l.shift;
            const uint32_t r = l.code == FF_PROCESSFRAMEMULTI
                                   ? processMulti(plugin, instance, in, out, kWidth, kHeight, kBpp)
                                   : processCopy(plugin, instance, in, out);
            EXPECT_EQ(r, FF_SUCCESS);
            outputs.emplace_back(out, out + bytes);
        }
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    });
    worker.join();
    return outputs;
}

class PluginOutput : public testing::TestWithParam<const char*> {};

// An output that overlaps the input gives what a separate output gets.
TEST_P(PluginOutput, CopyOntoOverlappingBuffersGivesTheSeparateBuffersFrames) {
    const LoadedPlugin& plugin = sharedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    const std::vector<std::vector<uint8_t>> inputs = {makeTestFrame(kWidth, kHeight, kBpp, 1),
                                                      makeTestFrame(kWidth, kHeight, kBpp, 2)};
    const long rowBytes = kWidth * kBpp;
    const Layout separate{"separate", FF_PROCESSFRAMECOPY, true, 0, 0x5A};
    const Layout overlapping[] = {
        {"on the input", FF_PROCESSFRAMECOPY, false, 0, 0},
        {"7 rows and a byte after the input", FF_PROCESSFRAMECOPY, false, 7 * rowBytes + 1, 0},
        {"100 rows before the input", FF_PROCESSFRAMECOPY, false, -100 * rowBytes, 0},
        {"3 bytes before the input", FF_PROCESSFRAMECOPY, false, -3, 0},
    };
    const auto expected = render(plugin, separate, inputs);
    ASSERT_EQ(expected.size(), inputs.size());
    EXPECT_NE(expected[0], inputs[0]);
    for (const Layout& l : overlapping) {
        SCOPED_TRACE(l.what);
        const auto got = render(plugin, l, inputs);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == expected[i]) << "frame " << i;
    }
}

// Every plug-in writes every output byte: the same frames whatever its
// output held before.
TEST_P(PluginOutput, DeclaredWholeOutputIsWrittenWhole) {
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
