// The lens profile tables and the per-frame values derived from the parameters.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "tests/support/plugin_host.h"
#include "tests/warp/lens_test_instance.h"
#include "warp/lens/lens_profile.h"

namespace {

// The profile side is 2048 while the larger frame side is at most 4096, and 4096 above that; side
// shifted left by shift gives 2^23 in both cases (2048 x 4096 and 4096 x 2048), and divisor is the
// side as a float.
TEST(LensProfile, SideFollowsTheLargerFrameSide) {
    struct Case {
        uint32_t w, h;
        int32_t side, shift;
        float divisor;
    };
    const Case cases[] = {{4096, 4096, 2048, 12, 2048.0f}, {640, 4096, 2048, 12, 2048.0f},
                          {4097, 8, 4096, 11, 4096.0f},    {8, 4097, 4096, 11, 4096.0f}};
    for (const Case& c : cases) {
        // Only the width and height matter here; depth 2 is passed throughout.
        const LensProfileShape s = lensProfileShape(VideoInfoStruct{c.w, c.h, 2, 1});
        EXPECT_EQ(s.side, c.side) << c.w << "x" << c.h;
        EXPECT_EQ(s.shift, c.shift);
        EXPECT_EQ(s.divisor, c.divisor);
    }
}

struct ProfileCase {
    int32_t side;
    // Entries (x, y) with their values; the sums over the whole table were
    // computed independently (double cosine, rounded to single, truncated).
    std::vector<std::array<int32_t, 3>> entries;
    // indexWeightedSum weights each value by its row-major position y * side + x, so a table with
    // the same values in the wrong places fails.
    uint64_t sum, indexWeightedSum;
};

class LensProfileTable : public testing::TestWithParam<ProfileCase> {};

TEST_P(LensProfileTable, MatchesTheRaisedCosine) {
    const ProfileCase& c = GetParam();
    // A 640-wide frame gives the 2048 table and a 4100-wide one the 4096 table, following the
    // boundary checked above.
    const uint32_t frameSide = c.side == 2048 ? 640 : 4100;
    const LensProfileShape shape = lensProfileShape(VideoInfoStruct{frameSide, 8, 2, 1});
    // The table is released with alignedFree at the end.
    int16_t* rows = buildLensProfile(shape);
    ASSERT_NE(rows, nullptr);
    // The row for y comes from lensProfileRow, and its int16_t values are widened for comparison
    // and summing.
    auto entry = [&](int32_t x, int32_t y) { return int32_t(lensProfileRow(rows, shape, y)[x]); };
    const int32_t n = c.side;
    for (const auto& [x, y, value] : c.entries)
        EXPECT_EQ(entry(x, y), value) << "entry (" << x << ", " << y << ")";
    uint64_t sum = 0, weighted = 0;
    bool edgesZero = true;
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            const int32_t v = entry(x, y);
            sum += uint64_t(v);
            // Sums are kept in 64 bits because the weighted sums exceed 32 bits; for example,
            // 5258093713391616 for the small table.
            weighted += uint64_t(v) * uint64_t(int64_t(y) * n + x);
            // The first row and the first column must be zero throughout.
            if ((x == 0 || y == 0) && v != 0)
                edgesZero = false;
        }
    }
    EXPECT_TRUE(edgesZero);
    EXPECT_EQ(sum, c.sum);
    EXPECT_EQ(weighted, c.indexWeightedSum);
    alignedFree(rows);
}

INSTANTIATE_TEST_SUITE_P(
    SmallAndLarge, LensProfileTable,
    testing::Values(ProfileCase{2048,
                                {{1024, 1024, 2560}, {1025, 1024, 2559}, {1536, 1024, 1280}, {2047, 1024, 0},
                                 {0, 1024, 0}, {1024, 1025, 2559}, {1024, 0, 0}},
                                2506030816ull,
                                5258093713391616ull},
                    ProfileCase{4096,
                                {{2048, 2048, 5120}, {2049, 2048, 5119}, {3072, 2048, 4370}, {4095, 2048, 2561},
                                 {0, 2048, 0}, {2048, 4095, 2561}},
                                49332893340ull,
                                413935337500631040ull}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return "Side" + std::to_string(info.param.side); });

TEST(LensFrameValues, FollowFrameSizeAtTheDefaults) {
    struct Case {
        int w, h;
        float cloudSpan, baseLensSize, stepScale;
    };
    // In both cases cloudSpan is 1.2 times the width: 640 gives 768, and 1920 gives 2304.
    const Case cases[] = {{640, 480, 768.0f, 149.33333f, 8.0f}, {1920, 1080, 2304.0f, 400.0f, 21.428574f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Four-byte pixels by default.
        LensInstance lens(c.w, c.h);
        ASSERT_NE(lens.obj, nullptr);
        const LensFrameValues v = lens.values();
        EXPECT_EQ(v.cloudSpan, c.cloudSpan);
        EXPECT_EQ(v.baseLensSize, c.baseLensSize);
        EXPECT_EQ(v.stepScale, c.stepScale);
        EXPECT_EQ(v.depthOffset, 0.5f * c.cloudSpan);
        for (float f : {v.screenOffsetX, v.screenOffsetY, v.cloudShiftX, v.cloudShiftY, v.cloudShiftZ, v.rotationX,
                        v.rotationY, v.rotationZ})
            EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(v.pushGain, 0.32f);
        EXPECT_TRUE(v.drawEnabled);
        // 24 lenses at the default "Dot Scale" 0.35 and "Num Lenses" 0.25.
        EXPECT_EQ(v.activeLensCount, 24);
    }
}

TEST(LensFrameValues, ParametersSteerCountSwitchAndPlacement) {
    LensInstance lens(640, 480);
    ASSERT_NE(lens.obj, nullptr);
    struct CountCase {
        float dotScale, numLenses;
        int32_t count;
    };
    // The count depends on both parameters: with "Num Lenses" at 1, "Dot Scale" 0 gives 128
    // lenses, 0.7 gives 51 and 1 gives 13; with "Num Lenses" at 0 there is 1 lens.
    const CountCase counts[] = {{0.35f, 0.25f, 24}, {0.0f, 1.0f, 128}, {1.0f, 1.0f, 13},
                                {0.35f, 0.0f, 1},   {0.7f, 1.0f, 51},  {0.0f, 0.9f, 126}};
    for (const CountCase& c : counts) {
        lens.set(kDotScale, c.dotScale);
        lens.set(kNumLenses, c.numLenses);
        EXPECT_EQ(lens.values().activeLensCount, c.count) << c.dotScale << " " << c.numLenses;
    }
    // The threshold is strict: 0.2 is off, and the next value above it is on.
    lens.set(kDrawSwitch, 0.2f);
    EXPECT_FALSE(lens.values().drawEnabled);
    lens.set(kDrawSwitch, 0.2000001f);
    EXPECT_TRUE(lens.values().drawEnabled);

    lens.set(kAngleX, 0.75f);
    lens.set(kAngleY, 0.35f);
    lens.set(kAngleZ, 0.0f);
    lens.set(kOriginX, 1.0f);
    lens.set(kOriginY, 0.25f);
    lens.set(kOriginZ, 0.0f);
    lens.set(kTranslateX, 0.25f);
    lens.set(kTranslateY, 1.0f);
    lens.set(kTranslateZ, 1.0f);
    const LensFrameValues v = lens.values();
    // Each rotation is (v - 0.5) x 2pi: 0.75 gives pi/2, 0 gives -pi, and 0.35 gives -0.3pi.
    EXPECT_EQ(v.rotationX, 1.5707964f);
    EXPECT_EQ(v.rotationZ, -3.1415927f);
    EXPECT_EQ(v.rotationY, -0.942477822303772f);  // the product taken in double, then rounded
    // The screen offsets are (2v - 1) x cloudSpan, so 1.0 gives 768 and 0.25 gives -384; the depth
    // offset goes from 384 at the default 0.5 to -384 at 0.
    EXPECT_EQ(v.screenOffsetX, 768.0f);
    EXPECT_EQ(v.screenOffsetY, -384.0f);
    EXPECT_EQ(v.depthOffset, -384.0f);
    // At 640 wide the cloud shifts are (2v - 1) x 7.68, a hundredth of cloudSpan, so 0.25 gives
    // -3.84 and 1.0 gives 7.68.
    EXPECT_EQ(v.cloudShiftX, -3.84f);
    EXPECT_EQ(v.cloudShiftY, 7.68f);
    EXPECT_EQ(v.cloudShiftZ, 7.68f);
}

}  // namespace

namespace {

// Each allocation of instance creation fails in turn; creation then keeps
// nothing. Destruction releases every block, the adapters' slots included.
// The shared profile is built first: it stays until the library goes.
TEST(LensInstance, CreationAndDestructionKeepNothing) {
    const VideoInfoStruct vi{64, 48, 2, 1};
    // Building the profile here keeps its block out of the baseline count taken next.
    ASSERT_NE(sharedLensProfile(lensProfileShape(vi)), nullptr);
    const long start = liveAllocationCount();
    long n = 0;
    PlugObj* obj = nullptr;
    // n is the number of allocations allowed to succeed before the next one fails; creation
    // succeeds once n covers every allocation it makes.
    for (;; ++n) {
        ASSERT_LT(n, 100) << "creation never succeeded";
        setAllocationFailureAfter(n);
        obj = initPlugObj(&kLensTestDecl, &vi);
        // Failure injection is switched off again before any check, so the test's own allocations
        // are not affected.
        setAllocationFailureAfter(-1);
        if (obj)
            break;
        // A failed creation must release everything it had allocated up to that point.
        EXPECT_EQ(liveAllocationCount(), start) << "allocation " << n;
    }
    // The record, the multi-frame record and its 32 slots, the input copy,
    // the sample map and the three lens arrays.
    EXPECT_EQ(n, 39);
    const std::vector<uint8_t> input = makeTestFrame(64, 48, 4);
    std::vector<uint8_t> frame = input, output(input.size());
    void* inputs[1] = {frame.data()};
    const ProcessFrameCopyStruct copy{1, inputs, output.data()};
    EXPECT_EQ(processFrameCopy(obj, &copy), FF_SUCCESS);
    // In place, on the frame the copy call just read from.
    EXPECT_EQ(processFrame(obj, frame.data()), FF_SUCCESS);
    EXPECT_NE(output, input);
    EXPECT_NE(frame, input);
    EXPECT_EQ(deInstantiate(obj), FF_SUCCESS);
    // After destruction the live count is back at the baseline.
    EXPECT_EQ(liveAllocationCount(), start);
}

}  // namespace
