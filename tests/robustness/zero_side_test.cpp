// Frames with a width or a height of 0 through every listed plug-in. Such an
// instance is created by every effect but the tunnel, whose map build divides
// by both sides. Its frames draw nothing, touch no byte of the host's
// buffers, report nothing and succeed through all three call paths, frame
// after frame, whatever the parameters.
#include <cstring>
#include <vector>

#include "tests/robustness/listed_plugins.h"

namespace {

class ZeroSide : public testing::TestWithParam<std::string> {};

struct ZeroSideAnswer {
    const char* plugin;
    bool creates;
};
const ZeroSideAnswer kAnswers[] = {
    {"XolSwirler1", true},   {"XolSwirler2", true},  {"XolBulge1", true},        {"XolMesmeric1", true},
    {"XolTubeRide1", false}, {"XolLumaPush1", true}, {"XolMirrorPrisms1", true}, {"XolGlassOrbs1", true},
    {"XolSpheres1", true},
};

struct ZeroSize {
    uint32_t width, height;
};
// Either side 0, both, and a non-zero side beyond 4096, where the morph
// engines work at quarter size.
const ZeroSize kSizes[] = {{0, 48}, {64, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 4097}, {4097, 0}};

// Parameter values that change from frame to frame, so that each frame takes
// other branches (cross-fade levels, drawing on and off, shading).
const float kValues[] = {0.0f, 1.0f, 0.3f, 0.7f, 0.5f};

// The host's buffers: a few bytes of a known pattern behind each address.
constexpr size_t kGuardBytes = 64;

const ZeroSideAnswer* answerFor(const std::string& name) {
    for (const ZeroSideAnswer& a : kAnswers)
        if (name == a.plugin)
            return &a;
    return nullptr;
}

TEST_P(ZeroSide, EmptyFramesDrawNothingAndSucceed) {
    const LoadedPlugin& plugin = listedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    const ZeroSideAnswer* answer = answerFor(GetParam());
    ASSERT_NE(answer, nullptr) << "no expected answer for " << GetParam();
    const uint32_t paramCount = parameterCount(plugin);
    for (const ZeroSize& size : kSizes) {
        for (uint32_t depth : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " depth " << depth);
            const int bpp = depth == 2 ? 4 : 3;
            ReportCapture capture;
            startCapture(&capture);
            FFInstanceID instance = instantiatePlugin(plugin, size.width, size.height, depth);
            if (!answer->creates) {
                EXPECT_EQ(instance, nullptr);
                EXPECT_TRUE(finishCapture(&capture).empty());
                continue;
            }
            if (!instance) {
                finishCapture(&capture);
                ADD_FAILURE() << "refused";
                continue;
            }
            std::vector<uint8_t> input(kGuardBytes, 0x5A), output(kGuardBytes, 0xA5);
            const std::vector<uint8_t> inputBefore = input, outputBefore = output;
            for (int frame = 0; frame < 3; ++frame) {
                SCOPED_TRACE(testing::Message() << "frame " << frame);
                for (uint32_t i = 0; i < paramCount; ++i)
                    ASSERT_TRUE(setParameter(plugin, instance, i, kValues[(i + uint32_t(frame)) % std::size(kValues)]));
                const int w = int(size.width), h = int(size.height);
                EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, bpp), FF_SUCCESS);
                EXPECT_EQ(processMulti(plugin, instance, input.data(), input.data(), w, h, bpp), FF_SUCCESS);
                EXPECT_EQ(processInPlace(plugin, instance, input.data()), FF_SUCCESS);
                EXPECT_EQ(processCopy(plugin, instance, input.data(), output.data()), FF_SUCCESS);
                EXPECT_EQ(input, inputBefore);
                EXPECT_EQ(output, outputBefore);
            }
            EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
            EXPECT_TRUE(finishCapture(&capture).empty());
        }
    }
}

XOL_FOR_EVERY_LISTED_PLUGIN(ZeroSide);

}  // namespace
