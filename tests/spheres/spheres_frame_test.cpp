// The frame driver against its steps run one after the other: the clear
// folded into the stamping, the three layers stamped in bands in one loop
// and warped together in the pass that also writes the output, and the
// threads and the order of bands change no byte.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/parallel_loop.h"
#include "tests/spheres/spheres_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

// One frame as the steps tell it: for each layer clear, stamp, drift, warp;
// then the sum to the output.
void referenceFrame(SpheresInstance& s, const uint8_t* input, uint8_t* output) {
    clampParameters(&s.obj->head);
    const LayerLevels levels = layerLevelsOf(&s.obj->head);
    for (int layer = 1; layer <= 3; ++layer) {
        s.clearCanvas();
        stampCircleLayer(s.obj, layer, s.bytesPerPixel, input, levels.threshold[layer - 1], levels.gain[layer - 1]);
        driftWobbleField(&s.obj->wobbleFields[layer - 1]);
        warpLayer(s.obj, layer, s.bytesPerPixel, input);
    }
    std::copy(s.obj->fAccumulator, s.obj->fAccumulator + s.frameBytes(), output);
}

struct Case {
    int width, height, bpp;
    float limit, multiply;
};

// Where the output lies: its own buffer, the input itself, or three rows
// past the start of the input in one buffer.
enum class Output { kSeparate, kInPlace, kOverlapping };

std::vector<std::vector<uint8_t>> render(const Case& c, int frames, bool reference, Output where, int threads,
                                         bool scrambled, int (*script)(int64_t) = nullptr) {
    omp_set_num_threads(threads);
    setParallelScrambledOrderForTesting(scrambled);
    setRandom15State(1);
    std::optional<ScriptedRandom> scripted;
    if (script)
        scripted.emplace(script);
    SpheresInstance s(c.width, c.height, c.bpp);
    EXPECT_NE(s.obj, nullptr);
    for (int k = 0; k < 3; ++k) {
        s.set(SpheresParam(kLimit1 + k), c.limit * float(k + 1) / 3.0f);
        s.set(SpheresParam(kMultiply1 + k), c.multiply);
    }
    std::vector<std::vector<uint8_t>> out;
    const size_t shift = size_t(3) * c.width * c.bpp;
    for (int f = 0; f < frames; ++f) {
        // A new picture every frame, so that no band can pass by reusing
        // what an earlier frame left behind.
        const std::vector<uint8_t> input = makeTestFrame(c.width, c.height, c.bpp, 11 + f);
        std::vector<uint8_t> frame = input;
        frame.resize(input.size() + shift);
        const uint8_t* source = where == Output::kSeparate ? input.data() : frame.data();
        uint8_t* target = frame.data() + (where == Output::kOverlapping ? shift : 0);
        if (reference)
            referenceFrame(s, source, target);
        else
            EXPECT_EQ(s.frame(source, target), FF_SUCCESS);
        out.emplace_back(target, target + input.size());
    }
    setParallelScrambledOrderForTesting(false);
    return out;
}

TEST(SpheresFrame, DriverGivesTheBytesOfItsStepsInOrder) {
    // 2100 pixels wide: every layer's band is a single cell row.
    const Case cases[] = {{640, 480, 4, 0.5f, 0.8f}, {641, 479, 3, 0.0f, 1.0f}, {1100, 70, 4, 0.3f, 0.6f},
                          {100, 1061, 3, 0.6f, 0.9f}, {7, 9, 4, 0.0f, 1.0f},   {300, 37, 4, 0.0f, 1.0f},
                          {2100, 45, 4, 0.3f, 0.9f}, {101, 67, 4, 0.2f, 0.7f},  {101, 67, 3, 0.4f, 1.0f},
                          {1283, 721, 4, 0.35f, 0.8f}, {20, 300, 4, 0.0f, 1.0f}};
    const int savedThreads = omp_get_max_threads();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        const auto expected = render(c, 5, true, Output::kSeparate, 1, false);
        const std::pair<int, bool> runs[] = {{1, false}, {8, false}, {8, true}};
        for (const auto& [threads, scrambled] : runs) {
            for (Output where : {Output::kSeparate, Output::kInPlace, Output::kOverlapping}) {
                const auto got = render(c, 5, false, where, threads, scrambled);
                for (size_t f = 0; f < got.size(); ++f)
                    EXPECT_TRUE(got[f] == expected[f]) << "frame " << f << ", " << threads << " threads, scrambled "
                                                       << scrambled << ", output " << int(where);
            }
        }
    }
    omp_set_num_threads(savedThreads);
}

// Offsets of -16 and +16 pixels on alternate node rows (and the reverse)
// stretch and squeeze the warp cells as far as they go, so samples reach
// 16 rows below and 17 above the row drawn, and the clamp at the borders.
int extremesByNodeRow(int64_t n) {
    return (n >> 8) & 1 ? 32767 : 0;
}
int extremesByNodeRowReversed(int64_t n) {
    return (n >> 8) & 1 ? 0 : 32767;
}

TEST(SpheresFrame, OffsetsAtTheirLimitsGiveTheBytesOfTheSteps) {
    const Case cases[] = {{400, 300, 4, 0.0f, 1.0f}, {203, 167, 3, 0.2f, 0.7f}};
    const int savedThreads = omp_get_max_threads();
    for (const Case& c : cases)
        for (int (*script)(int64_t) : {extremesByNodeRow, extremesByNodeRowReversed}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
            const auto expected = render(c, 3, true, Output::kSeparate, 1, false, script);
            for (int threads : {1, 8}) {
                const auto got = render(c, 3, false, Output::kSeparate, threads, false, script);
                for (size_t f = 0; f < got.size(); ++f)
                    EXPECT_TRUE(got[f] == expected[f]) << "frame " << f << ", " << threads << " threads";
            }
        }
    omp_set_num_threads(savedThreads);
}

}  // namespace
