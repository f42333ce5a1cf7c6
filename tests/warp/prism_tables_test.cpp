// XolMirrorPrisms1's tables, per-frame values and walk, as unit steps.
#include <gtest/gtest.h>

#include <vector>

#include "platform/memory.h"
#include "warp/prism_render.h"
#include "warp/prism_tables.h"

namespace {

TEST(PrismTables, AngleTableHoldsTheDirectionWithinItsQuarterTurn) {
    // Filling with 0xFFFF makes any entry the builder skips fail its sample.
    std::vector<uint16_t> table(kAngleTableEntries, 0xFFFF);
    buildAngleTable(table.data());
    struct Sample {
        int r, c;
        uint16_t entry;
    };
    // Computed independently in double precision.
    const Sample samples[] = {{1024, 1024, 0}, {1124, 1124, 32768}, {1124, 1074, 19344}, {0, 0, 32768},
                              {0, 2047, 32788}, {2047, 0, 32747},   {2047, 1024, 0}};
    // The table is row-major: entry (r, c) sits at r * kAngleTableSide + c.
    for (const Sample& s : samples)
        EXPECT_EQ(table[s.r * kAngleTableSide + s.c], s.entry) << s.r << ", " << s.c;
    // Along the diagonal from the centre every entry is 32768. Along row 1024 and column 1024
    // every entry is 0.
    for (int d = 1; d < 1024; ++d) {
        EXPECT_EQ(table[(1024 + d) * kAngleTableSide + 1024 + d], 32768) << d;
        EXPECT_EQ(table[1024 * kAngleTableSide + d], 0) << d;
        EXPECT_EQ(table[d * kAngleTableSide + 1024], 0) << d;
    }
}

// Values are 16.16 fixed point, with 65536 meaning 1. Index 16384 gives sine 1 and index 32768
// gives cosine -1, so each index step is 1/65536 of a turn; for example, index 1 gives sine 6.
TEST(PrismTables, SinCosTableSamples) {
    std::vector<SinCosEntry> table(kSinCosEntries);
    buildSinCosTable(table.data());
    struct Sample {
        int i;
        int32_t sin, cos;
    };
    const Sample samples[] = {{0, 0, 65536},    {1, 6, 65535},     {100, 628, 65532},
                              {16384, 65536, 0}, {32768, 0, -65536}, {65535, -6, 65535}};
    for (const Sample& s : samples) {
        EXPECT_EQ(table[s.i].sin, s.sin) << s.i;
        EXPECT_EQ(table[s.i].cos, s.cos) << s.i;
    }
}

// Default values are set for every slot and then the changes are applied. The returned pointer
// points into the caller's vector and is valid only until the next call reassigns it.
ParamSlot* paramsWith(std::vector<ParamSlot>& slots, std::initializer_list<std::pair<PrismParam, float>> changes) {
    // The defaults are in the plugin's declared order and match its parameter defaults.
    const float defaults[kPrismParamCount] = {0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f};
    slots.assign(kPrismParamCount, ParamSlot{});
    for (int i = 0; i < kPrismParamCount; ++i)
        slots[i].value = defaults[i];
    for (const auto& [index, value] : changes)
        slots[index].value = value;
    return slots.data();
}

TEST(PrismTables, FrameValuesFromParameters) {
    std::vector<ParamSlot> slots;
    // At the defaults the fold centre is the frame centre, (320, 240) for 640 x 480, and walkScale
    // is 256.
    PrismFrameValues v = prismFrameValuesFor(paramsWith(slots, {}), 640, 480);
    EXPECT_EQ(v.angleGain, 1);
    EXPECT_EQ(v.sourceShiftX, 0);
    EXPECT_EQ(v.sourceShiftY, 0);
    EXPECT_EQ(v.walkScale, 256);
    EXPECT_EQ(v.sineSkew, 0);
    EXPECT_EQ(v.angleOffset, 0);
    EXPECT_EQ(v.foldCentreX, 320);
    EXPECT_EQ(v.foldCentreY, 240);
    EXPECT_FALSE(v.parityShift);

    // The vertical fold centre is scaled by twice the width.
    v = prismFrameValuesFor(paramsWith(slots, {{kAngleMultiply, 1.0f}, {kPrismOffsetY, 1.0f}, {kMultiply, 1.0f},
                                               {kSecondOffset, 0.51f}, {kRotation, 1.0f}}),
                            640, 480);
    EXPECT_EQ(v.angleGain, 33);
    EXPECT_EQ(v.foldCentreY, 880);
    EXPECT_EQ(v.walkScale, 2560);
    EXPECT_EQ(v.angleOffset, 98304);
    EXPECT_TRUE(v.parityShift);

    v = prismFrameValuesFor(paramsWith(slots, {{kTranslateX, 0.1f}, {kTranslateY, 0.2f}, {kWeirdify, 0.7f},
                                               {kRotation, 0.45f}, {kPrismOffsetX, 0.0f}, {kMultiply, 0.00044f}}),
                            640, 480);
    EXPECT_EQ(v.sourceShiftX, -512);
    EXPECT_EQ(v.sourceShiftY, -288);
    EXPECT_EQ(v.sineSkew, 3276);
    EXPECT_EQ(v.angleOffset, 44236);
    EXPECT_EQ(v.foldCentreX, -320);
    EXPECT_EQ(v.walkScale, 257);
}

// Each case checks the count of visits, visitsPerRow * rowCount, and that neither factor exceeds
// the frame's side.
TEST(PrismTables, WalkVisitsAtMostTheFramesPixels) {
    struct Case {
        int32_t walkScale;
        int64_t width, height, visits;
    };
    // A walkScale of 256 visits all 307200 pixels of 640 x 480; larger scales visit fewer. The
    // sides of 100000 and 1000000 keep the bounds checked at large sizes.
    const Case cases[] = {{256, 640, 480, 307200}, {257, 640, 480, 109739}, {300, 640, 480, 231},
                          {1408, 640, 480, 10},    {2560, 640, 480, 8},     {2560, 1, 1, 1},
                          {257, 1, 100000, 1679},  {2560, 100000, 2, 12},   {2560, 3, 1000000, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.walkScale << " on " << c.width << "x" << c.height);
        // One start per frame row is enough, since rowCount never exceeds the height. Filling with
        // -1 shows any start left unwritten.
        std::vector<int64_t> rowStarts(size_t(c.height), -1);
        const PrismWalk walk = planPrismWalk(c.walkScale, c.width, c.height, rowStarts.data());
        EXPECT_EQ(walk.visitsPerRow * walk.rowCount, c.visits);
        EXPECT_LE(walk.rowCount, c.height);
        EXPECT_LE(walk.visitsPerRow, c.width);
    }
    std::vector<int64_t> rowStarts(480);
    // A walkScale of 2560 visits 4 pixels in each of 2 rows, 8 in all, and the rows start at 0 and
    // 1.
    const PrismWalk walk = planPrismWalk(2560, 640, 480, rowStarts.data());
    EXPECT_EQ(walk.visitsPerRow, 4);
    ASSERT_EQ(walk.rowCount, 2);
    EXPECT_EQ(rowStarts[0], 0);
    EXPECT_EQ(rowStarts[1], 1);
}

}  // namespace
