// The offset fields (creation draws, drift, redraws), the brightness table
// and the per-frame thresholds and gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/memory.h"
#include "tests/spheres/spheres_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

// One pixel in the offsets' fixed-point scale: 16 * kPixel is an offset of 16 pixels.
constexpr int32_t kPixel = 65536;

// Values a scripted source gives beyond the generator's range are held to
// its ends, so that no offset is ever made beyond 16 pixels.
TEST(WobbleComponent, GeneratorValuesMapOntoWholePixels) {
    // Each 1024 steps of r is one pixel above -16 (1024 gives -15, 16384 gives 0), yet 32767 alone
    // reaches +16. Values below 0 or above 32767 are held at -16 and +16.
    const std::pair<int, int32_t> cases[] = {
        {0, -16 * kPixel},    {1023, -16 * kPixel}, {1024, -15 * kPixel}, {16383, -1 * kPixel},
        {16384, 0},           {32766, 15 * kPixel}, {32767, 16 * kPixel}, {-2000, -16 * kPixel},
        {40000, 16 * kPixel}, {1 << 24, 16 * kPixel},
    };
    for (const auto& [r, component] : cases)
        EXPECT_EQ(wobbleComponentOf(r), component) << "r = " << r;
}

int spreadDraw(int64_t n) {
    // Maps a non-negative draw index to a value in 0..32767 that varies from draw to draw. This
    // lets each node's expected offset be recomputed from the draw's index alone.
    return int((n * 7919 + 13) % 32768);
}

TEST(WobbleField, CreationDrawsCurrentThenTargetGridsNodeByNode) {
    // While script lives, the instance's draws come from spreadDraw and are counted in
    // ScriptedDraws::count.
    ScriptedRandom script(spreadDraw);
    SpheresInstance s(64, 48);
    ASSERT_NE(s.obj, nullptr);
    // Two grids of 8192 draws each: current first, then target.
    EXPECT_EQ(ScriptedDraws::count, 16384);
    for (int grid = 0; grid < 2; ++grid) {
        for (int f = 0; f < 3; ++f) {
            const WobbleField& field = s.obj->wobbleFields[f];
            const WobbleNode* nodes = grid == 0 ? field.fCurrent : field.fTarget;
            for (int i = 0; i < kWobbleNodes; ++i) {
                // Each node takes a block of 8 draws, in which field f reads dx at 2f and dy at 2f
                // + 1. For example, target grid, field 2, node 3 gives n = 8192 + 24 + 4 = 8220.
                const int64_t n = grid * 8192 + 8 * i + 2 * f;
                ASSERT_EQ(nodes[i].dx, wobbleComponentOf(spreadDraw(n))) << "grid " << grid << " field " << f << " node " << i;
                ASSERT_EQ(nodes[i].dy, wobbleComponentOf(spreadDraw(n + 1))) << "grid " << grid << " field " << f << " node " << i;
            }
        }
    }
    EXPECT_EQ(s.obj->wobbleFields[0].stepCounter, 0);
    // Field 1 starts one count ahead, so it redraws on frame 3 while fields 0 and 2 redraw on
    // frame 4. A drift made at count 3 redraws and then resets the count to 0.
    EXPECT_EQ(s.obj->wobbleFields[1].stepCounter, 1);
    EXPECT_EQ(s.obj->wobbleFields[2].stepCounter, 0);
}

// One step without a redraw, from `current` toward `target`.
int32_t stepOnce(int32_t current, int32_t target) {
    // Only node 5 is non-zero, and a counter of 0 means this drift makes no redraw.
    WobbleNode currentGrid[kWobbleNodes] = {}, targetGrid[kWobbleNodes] = {};
    currentGrid[5] = {current, current};
    targetGrid[5] = {target, target};
    WobbleField field{0, currentGrid, targetGrid};
    driftWobbleField(&field);
    EXPECT_EQ(currentGrid[5].dy, currentGrid[5].dx);
    EXPECT_EQ(field.stepCounter, 1);
    return currentGrid[5].dx;
}

TEST(WobbleField, DriftMovesASixteenthRoundedDown) {
    struct Case {
        int32_t current, target, after;
    };
    // The step is (target - current) >> 4, an arithmetic shift that rounds toward minus infinity.
    // A 32-pixel gap moves 2 pixels, 16 toward 0 moves to 15, and -16 toward 0 also moves to -15.
    const Case cases[] = {
        {-16 * kPixel, 16 * kPixel, -16 * kPixel + 2 * kPixel},
        {16 * kPixel, -16 * kPixel, 16 * kPixel - 2 * kPixel},
        {17, 0, 15},  // -17 >> 4 is -2
        {16, 0, 15},
        {1, 0, 0},
        {0, 0, 0},
        {-15, 0, -15},  // 15 >> 4 is 0: from below it stops short
        {-16, 0, -15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepOnce(c.current, c.target), c.after) << c.current << " toward " << c.target;
}

TEST(WobbleField, FourthDriftDrawsTheTargetBeforeStepping) {
    // Every scripted draw yields a zero offset here, as the target checks below show.
    ScriptedRandom script(drawMiddle);
    std::vector<WobbleNode> current(kWobbleNodes, WobbleNode{kPixel, -kPixel});
    std::vector<WobbleNode> target(kWobbleNodes, WobbleNode{16 * kPixel, 16 * kPixel});
    // A counter of 3 makes this drift the fourth, so it redraws first.
    WobbleField field{3, current.data(), target.data()};
    driftWobbleField(&field);
    // 2048 draws is one grid's redraw.
    EXPECT_EQ(ScriptedDraws::count, 2048);
    EXPECT_EQ(field.stepCounter, 0);
    for (int i = 0; i < kWobbleNodes; ++i) {
        ASSERT_EQ(target[i].dx, 0);
        ASSERT_EQ(target[i].dy, 0);
        // The step already heads for the new target.
        ASSERT_EQ(current[i].dx, kPixel - kPixel / 16);
        ASSERT_EQ(current[i].dy, -kPixel + kPixel / 16);
    }
}

std::vector<WobbleNode> targetOf(const SpheresInstance& s, int field) {
    const WobbleNode* t = s.obj->wobbleFields[field].fTarget;
    return {t, t + kWobbleNodes};
}

// Compares node by node, and assumes b is at least as long as a.
bool sameGrid(const std::vector<WobbleNode>& a, const std::vector<WobbleNode>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].dx != b[i].dx || a[i].dy != b[i].dy)
            return false;
    return true;
}

// Field 1 redraws on frames 3, 7, ...; fields 0 and 2 on frames 4, 8, ...,
// field 0 first; a refused frame counts for nothing.
TEST(WobbleField, FramesRedrawTargetsOnTheirTurn) {
    ScriptedRandom script(spreadDraw);
    SpheresInstance s(40, 40);
    ASSERT_NE(s.obj, nullptr);
    const std::vector<uint8_t> input = makeTestFrame(40, 40, 4);
    std::vector<uint8_t> output(input.size());
    ReportCapture capture;
    startCapture(&capture);
    // A null record is refused. The frames below still follow the fresh instance's schedule, so
    // the refusal advanced no counter.
    EXPECT_EQ(spheresProcessFrameMulti(&s.obj->head, nullptr), FF_FAIL);
    finishCapture(&capture);

    // Indexed by frame - 1: field 1 redraws on frames 3 and 7, fields 0 and 2 on frames 4 and 8.
    const bool redraws[8][3] = {{false, false, false}, {false, false, false}, {false, true, false},
                                {true, false, true},   {false, false, false}, {false, false, false},
                                {false, true, false},  {true, false, true}};
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame + 1);
        std::vector<WobbleNode> before[3] = {targetOf(s, 0), targetOf(s, 1), targetOf(s, 2)};
        const int64_t firstDraw = ScriptedDraws::count;
        ASSERT_EQ(s.frame(input.data(), output.data()), FF_SUCCESS);
        int grids = 0;
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(!sameGrid(before[f], targetOf(s, f)), redraws[frame][f]) << "field " << f;
            grids += redraws[frame][f];
        }
        // 2048 draws per redrawn grid, so frames 4 and 8 take 4096 each.
        EXPECT_EQ(ScriptedDraws::count - firstDraw, 2048 * grids);
        if (redraws[frame][0]) {
            // Field 0 draws first.
            EXPECT_EQ(s.obj->wobbleFields[0].fTarget[0].dx, wobbleComponentOf(spreadDraw(firstDraw)));
            EXPECT_EQ(s.obj->wobbleFields[2].fTarget[0].dx, wobbleComponentOf(spreadDraw(firstDraw + 2048)));
        }
    }
}

// The rings of the frame's tiles hold what samples reach only while every
// offset lies within 16 pixels: frames whose redraws swing every node between
// the ends of the range, and draws beyond it, keep every offset there.
int swingingDraw(int64_t n) {
    // Even 2048-blocks give values above the range and odd ones below it, so successive redraws
    // swing between +16 and -16 pixels.
    const int64_t grid = n / 2048;  // a redraw's 2048 draws; creation's come in 8192s
    return grid % 2 ? -5000 : 40000 + int(n % 3);
}

TEST(WobbleField, EveryOffsetStaysWithinSixteenPixels) {
    ScriptedRandom script(swingingDraw);
    SpheresInstance s(64, 64);
    ASSERT_NE(s.obj, nullptr);
    // Each field redraws every fourth frame, so 64 frames give 16 redraws per field.
    for (int frame = 0; frame < 64; ++frame) {
        ASSERT_FALSE(s.frameOf(makeTestFrame(64, 64, 4)).empty());
        for (const WobbleField& field : s.obj->wobbleFields)
            for (const WobbleNode* grid : {field.fCurrent, field.fTarget})
                for (int i = 0; i < kWobbleNodes; ++i) {
                    ASSERT_LE(std::abs(grid[i].dx), kWobbleReach) << "frame " << frame << " node " << i;
                    ASSERT_LE(std::abs(grid[i].dy), kWobbleReach) << "frame " << frame << " node " << i;
                }
    }
}

// Every allocation of instance creation failing in turn: no instance and
// nothing left allocated; once all succeed, an instance whose sum is zero.
TEST(SpheresInstance, AFailedAllocationKeepsNothing) {
    const std::pair<int, int> sizes[] = {{101, 67}, {1283, 721}};
    for (const auto& [w, h] : sizes) {
        const long start = liveAllocationCount();
        bool created = false;
        // n counts the allocations allowed to succeed before one fails. It rises from 0 until
        // creation succeeds, and must do so within 64.
        for (long n = 0; n < 64 && !created; ++n) {
            setAllocationFailureAfter(n);
            SpheresInstance s(w, h);
            // Failures are switched off before any check and before s is destroyed at the end of
            // the iteration.
            setAllocationFailureAfter(-1);
            created = s.obj != nullptr;
            if (created) {
                const std::vector<uint8_t> sum = s.accumulator();
                EXPECT_TRUE(std::all_of(sum.begin(), sum.end(), [](uint8_t b) { return b == 0; }));
            } else {
                // A failed creation must have freed everything it had already allocated.
                EXPECT_EQ(liveAllocationCount(), start) << w << "x" << h << ", allocation " << n;
            }
        }
        EXPECT_TRUE(created);
        // Once the created instance is destroyed, the live count is back where it started.
        EXPECT_EQ(liveAllocationCount(), start);
    }
}

TEST(ThirdsTable, HoldsTheThirdOfEveryChannelSum) {
    SpheresInstance s(8, 8);
    ASSERT_NE(s.obj, nullptr);
    const int32_t* table = s.obj->fThirdsTable;
    // Sums 764 and 765 give 254 and 255. Sums of 766 and 767 are also present in the table.
    const std::pair<int, int32_t> pinned[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {764, 254}, {765, 255}, {767, 255}};
    for (const auto& [i, value] : pinned)
        EXPECT_EQ(table[i], value) << i;
    for (int i = 0; i < kThirdsTableSize; ++i)
        ASSERT_EQ(table[i], i / 3) << i;
}

TEST(LayerLevels, ThresholdsAndGainsAreTruncatedSinglePrecisionProducts) {
    struct Case {
        float value;
        int32_t threshold, gains[3];
    };
    // Threshold is value x 255 and gains are value x 1536, 1024 and 768, each truncated. For
    // 0.6725…, 255 gives 171.49 → 171, 1024 gives 688.66 → 688, and 768 gives 516.49 → 516.
    const Case cases[] = {
        {-1.0f, 0, {0, 0, 0}},  // clamped first
        {0.0f, 0, {0, 0, 0}},
        {1.0f, 255, {1536, 1024, 768}},
        {2.0f, 255, {1536, 1024, 768}},
        // 0.6725260019302368 x 1536 is 1032.99... exactly, 1033 once rounded to single precision.
        {0.6725260019302368f, 171, {1033, 688, 516}},
    };
    SpheresInstance s(8, 8);
    ASSERT_NE(s.obj, nullptr);
    const LayerLevels defaults = layerLevelsOf(&s.obj->head);
    // 0.2, 0.4 and 0.6 times 255 truncate to 51, 102 and 153.
    EXPECT_EQ((std::vector<int32_t>(defaults.threshold, defaults.threshold + 3)), (std::vector<int32_t>{51, 102, 153}));
    // 0.7 x 1536 = 1075.2 → 1075, 0.5 x 1024 = 512, and 0.3 x 768 = 230.4 → 230.
    EXPECT_EQ((std::vector<int32_t>(defaults.gain, defaults.gain + 3)), (std::vector<int32_t>{1075, 512, 230}));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        for (int p = 0; p < kSpheresParamCount; ++p)
            s.set(SpheresParam(p), c.value);
        // Values of -1 and 2 are held to 0..1 before the levels are read.
        clampParameters(&s.obj->head);
        const LayerLevels levels = layerLevelsOf(&s.obj->head);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(levels.threshold[k], c.threshold) << "layer " << k + 1;
            EXPECT_EQ(levels.gain[k], c.gains[k]) << "layer " << k + 1;
        }
    }
}

}  // namespace
