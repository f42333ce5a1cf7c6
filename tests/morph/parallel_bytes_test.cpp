// The engine's frame-sized loops (morph step, render, cross-fade, resize)
// give the same bytes with 1, 3 and 8 threads and when the blocks are handed
// out in a scrambled order.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "platform/parallel_loop.h"
#include "tests/morph/morph_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

struct Schedule {
    int threads;
    bool scrambled;
};

struct FrameCase {
    const char* name;
    int width, height, bytesPerPixel;
    float fxAmount;
    bool inPlace;  // the host's output is its input: the render and the fade are separate passes
};

// Six frames with the target switched every frame, so every frame runs a
// morph step, and shading of colour and fourth byte on.
std::vector<uint8_t> renderFrames(const FrameCase& c, Schedule s) {
    const int savedThreads = omp_get_max_threads();
    omp_set_num_threads(s.threads);
    setParallelScrambledOrderForTesting(s.scrambled);
    MorphInstance m(c.width, c.height, c.bytesPerPixel);
    m.set(kFxAmount, c.fxAmount);
    m.set(kAlphaShade, 0.5f);
    m.set(kCosXSinX, 0.3f);
    const std::vector<uint8_t> input = makeTestFrame(c.width, c.height, c.bytesPerPixel);
    std::vector<uint8_t> frames;
    for (int i = 0; i < 6; ++i) {
        m.set(kSwirlerMap, i % 2 ? 0.9f : 0.6f);
        std::vector<uint8_t> frame = c.inPlace ? input : std::vector<uint8_t>(input.size());
        EXPECT_EQ(m.frame(c.inPlace ? frame.data() : input.data(), frame.data()), FF_SUCCESS) << c.name;
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    setParallelScrambledOrderForTesting(false);
    omp_set_num_threads(savedThreads);
    return frames;
}

TEST(ParallelBytes, EveryScheduleGivesTheOneThreadFrames) {
    const FrameCase cases[] = {
        {"full 32-bit, fused full fade", 256, 160, 4, 1.0f, false},
        {"full 24-bit, fused blend", 256, 160, 3, 0.6f, false},
        {"full 32-bit in place, separate blend", 256, 160, 4, 0.6f, true},
        {"quarter 32-bit, resize and blend", 4104, 100, 4, 0.6f, false},
        {"quarter 24-bit, resize and full fade", 4104, 100, 3, 1.0f, false},
    };
    const Schedule schedules[] = {{3, false}, {8, false}, {8, true}, {1, true}};
    for (const FrameCase& c : cases) {
        const std::vector<uint8_t> reference = renderFrames(c, {1, false});
        for (const Schedule& s : schedules)
            EXPECT_TRUE(renderFrames(c, s) == reference)
                << c.name << " with " << s.threads << " threads" << (s.scrambled ? ", scrambled" : "");
    }
}

}  // namespace
