// The frame driver against its steps as the rules tell them, one after the
// other on whole canvases: the three layers stamped in bands into rings of
// rows and warped together in the pass that also writes the output, and the
// threads and the order of bands change no byte.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/parallel_loop.h"
#include "platform/wide_vectors.h"
#include "spheres/spheres_bands.h"
#include "tests/spheres/spheres_reference.h"
#include "tests/spheres/spheres_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

// One frame as the steps tell it: for each layer stamp its circles on a
// clear canvas, drift its field and carry the canvas through it; then the
// layers' sum to the output.
void referenceFrame(SpheresInstance& s, const uint8_t* input, uint8_t* output) {
    clampParameters(&s.obj->head);
    const LayerLevels levels = layerLevelsOf(&s.obj->head);
    std::vector<uint8_t> carried[3];
    for (int layer = 1; layer <= 3; ++layer) {
        const std::vector<uint8_t> circles = referenceCircles(input, s.width, s.height, s.bytesPerPixel, layer,
                                                              levels.threshold[layer - 1], levels.gain[layer - 1]);
        WobbleField& field = s.obj->wobbleFields[layer - 1];
        driftWobbleField(&field);
        carried[layer - 1] = referenceCarriedLayer(circles, field.fCurrent, s.width, s.height, s.bytesPerPixel);
    }
    const std::vector<uint8_t> sum = referenceSum(carried, input, s.bytesPerPixel);
    std::copy(sum.begin(), sum.end(), output);
}

struct Case {
    int width, height, bpp;
    float limit, multiply;
};

// Where the output lies: its own buffer, the input itself, or three rows
// past the start of the input in one buffer.
enum class Output { kSeparate, kInPlace, kOverlapping };

// How the driver runs: threads, blocks in a scrambled order, and whether
// the warp may take eight pixels at a time where the CPU allows.
struct DriverRun {
    int threads;
    bool scrambled, wide;
};

std::vector<std::vector<uint8_t>> render(const Case& c, int frames, bool reference, Output where, DriverRun run,
                                         int (*script)(int64_t) = nullptr,
                                         void (*prepare)(SpheresInstance&) = nullptr) {
    omp_set_num_threads(run.threads);
    setParallelScrambledOrderForTesting(run.scrambled);
    setWideVectorsForTesting(run.wide);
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
    if (prepare)
        prepare(s);
    std::vector<std::vector<uint8_t>> out;
    const size_t shift = size_t(3) * c.width * c.bpp;
    for (int f = 0; f < frames; ++f) {
        // A new picture every frame, so that no band can pass by reusing
        // what an earlier frame left behind.
        const std::vector<uint8_t> input = makeTestFrame(c.width, c.height, c.bpp, uint32_t(11 + f));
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
    setWideVectorsForTesting(true);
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
        const auto expected = render(c, 5, true, Output::kSeparate, {1, false, true});
        const DriverRun runs[] = {{1, false, true}, {8, false, true}, {8, true, true}, {8, false, false}};
        for (const DriverRun& run : runs) {
            for (Output where : {Output::kSeparate, Output::kInPlace, Output::kOverlapping}) {
                const auto got = render(c, 5, false, where, run);
                for (size_t f = 0; f < got.size(); ++f)
                    EXPECT_TRUE(got[f] == expected[f]) << "frame " << f << ", " << run.threads << " threads, scrambled "
                                                       << run.scrambled << ", wide " << run.wide << ", output "
                                                       << int(where);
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
            const auto expected = render(c, 3, true, Output::kSeparate, {1, false, true}, script);
            for (const DriverRun& run :
                 {DriverRun{1, false, true}, DriverRun{8, false, true}, DriverRun{8, false, false}}) {
                const auto got = render(c, 3, false, Output::kSeparate, run, script);
                for (size_t f = 0; f < got.size(); ++f)
                    EXPECT_TRUE(got[f] == expected[f])
                        << "frame " << f << ", " << run.threads << " threads, wide " << run.wide;
            }
        }
    omp_set_num_threads(savedThreads);
}

// Offsets of -16 pixels and one unit above on alternate node rows and
// columns make every cell's edge steps round down just past -16 pixels, so
// the first pixel of each cell (row t of 2 and later) samples the column
// 17 to its left, and the top row of each cell the row 17 above it; at
// every strip and band edge that is a pixel the tile keeps only if it reaches
// that far. The targets equal the grids, so the drift keeps them.
void nodesAtTheirReach(SpheresInstance& s) {
    for (WobbleField& field : s.obj->wobbleFields)
        for (int i = 0; i < kWobbleNodes; ++i) {
            const int row = i / kWobbleGridSide, column = i % kWobbleGridSide;
            const WobbleNode node{-16 * 65536 + (row % 2 == 0 ? 1 : 0), -16 * 65536 + (column % 2 == 0 ? 1 : 0)};
            field.fCurrent[i] = node;
            field.fTarget[i] = node;
        }
}

TEST(SpheresFrame, SamplesAtTheFarthestReachGiveTheBytesOfTheSteps) {
    const Case cases[] = {{1283, 721, 4, 0.0f, 1.0f}, {1100, 300, 3, 0.0f, 1.0f}};
    const int savedThreads = omp_get_max_threads();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        const auto expected = render(c, 2, true, Output::kSeparate, {1, false, true}, nullptr, nodesAtTheirReach);
        for (const DriverRun& run : {DriverRun{1, false, true}, DriverRun{8, true, true}, DriverRun{8, false, false}}) {
            const auto got = render(c, 2, false, Output::kSeparate, run, nullptr, nodesAtTheirReach);
            for (size_t f = 0; f < got.size(); ++f)
                EXPECT_TRUE(got[f] == expected[f]) << "frame " << f << ", " << run.threads << " threads";
        }
    }
    omp_set_num_threads(savedThreads);
}

}  // namespace
