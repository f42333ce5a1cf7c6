// The frame driver against its steps run one after the other: the clear
// folded into the stamping, layer 1 in bands and the threads change no byte.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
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

std::vector<std::vector<uint8_t>> render(const Case& c, int frames, bool reference, bool inPlace, int threads,
                                         bool scrambled) {
    omp_set_num_threads(threads);
    setParallelScrambledOrderForTesting(scrambled);
    setRandom15State(1);
    SpheresInstance s(c.width, c.height, c.bpp);
    EXPECT_NE(s.obj, nullptr);
    for (int k = 0; k < 3; ++k) {
        s.set(SpheresParam(kLimit1 + k), c.limit * float(k + 1) / 3.0f);
        s.set(SpheresParam(kMultiply1 + k), c.multiply);
    }
    const std::vector<uint8_t> input = makeTestFrame(c.width, c.height, c.bpp, 11);
    std::vector<std::vector<uint8_t>> out;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> frame = input;
        const uint8_t* source = inPlace ? frame.data() : input.data();
        if (reference)
            referenceFrame(s, source, frame.data());
        else
            EXPECT_EQ(s.frame(source, frame.data()), FF_SUCCESS);
        out.push_back(std::move(frame));
    }
    setParallelScrambledOrderForTesting(false);
    return out;
}

TEST(SpheresFrame, DriverGivesTheBytesOfItsStepsInOrder) {
    const Case cases[] = {{640, 480, 4, 0.5f, 0.8f}, {641, 479, 3, 0.0f, 1.0f}, {1100, 70, 4, 0.3f, 0.6f},
                          {100, 1061, 3, 0.6f, 0.9f}, {7, 9, 4, 0.0f, 1.0f},   {300, 37, 4, 0.0f, 1.0f}};
    const int savedThreads = omp_get_max_threads();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        const auto expected = render(c, 5, true, false, 1, false);
        const std::pair<int, bool> runs[] = {{1, false}, {8, false}, {8, true}};
        for (const auto& [threads, scrambled] : runs) {
            for (bool inPlace : {false, true}) {
                const auto got = render(c, 5, false, inPlace, threads, scrambled);
                for (size_t f = 0; f < got.size(); ++f)
                    EXPECT_TRUE(got[f] == expected[f]) << "frame " << f << ", " << threads << " threads, scrambled "
                                                       << scrambled << ", in place " << inPlace;
            }
        }
    }
    omp_set_num_threads(savedThreads);
}

}  // namespace
