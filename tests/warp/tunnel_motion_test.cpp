// The tunnel's per-frame steps: scale steps, phases, scroll and offsets, and
// the row and column lookups a frame is drawn through.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "warp/tunnel_effect.h"

namespace {

constexpr float kDefaults[kTubeParamCount] = {1.0f, 1.0f, 0.34f, 0.27f, 0.144f, 0.2f, 0.168f, 0.3f, 0.43f, 0.23f, 1.0f};

struct TunnelFixture {
    TubeRideObj obj{};
    std::vector<size_t> rowStarts;
    std::vector<uint32_t> columnBytes;

    TunnelFixture(uint32_t width, uint32_t height) : rowStarts(width), columnBytes(height) {
        obj.head.videoInfo = VideoInfoStruct{width, height, 1, 1};
        for (int i = 0; i < kTubeParamCount; ++i)
            obj.head.params[i].value = kDefaults[i];
        obj.fRowStarts = rowStarts.data();
        obj.fColumnBytes = columnBytes.data();
    }
};

TEST(TunnelMotion, LowBitsOfTruncatedValuesOfAnySize) {
    // Expected values computed exactly with Python integers.
    const std::pair<double, uint32_t> cases[] = {
        {0.0, 0u},
        {65536.9, 65536u},
        {-1.5, 4294967295u},
        {4294967296.0 + 5.7, 5u},
        {-1099511627779.2, 4294967293u},
        {18446744082299498496.0, 12288u},  // 2^64 + 2^33 + 3 * 2^12
        {1e30, 0u},
        {-1e30, 0u},
    };
    for (const auto& [value, low] : cases)
        EXPECT_EQ(lowBits32(value), low) << value;
}

TEST(TunnelMotion, ScaleStepsFromTheScaleParameters) {
    const std::pair<float, int32_t> cases[] = {
        {1.0f, 65536},
        {0.5f, 131072},
        {0.3f, 218453},
        {0.0f, 65536000},        // 0 is taken as 0.001
        {-0.0f, 65536000},
        {1e-5f, -2036334427},    // 6553600165 keeps its low 32 bits
        {3e-15f, -461139968},    // beyond the 64-bit range
        {1e-20f, 1073741824},
        {1e-40f, 0},             // a denormal; every low bit of the step is 0
    };
    for (const auto& [scale, step] : cases) {
        EXPECT_EQ(scaleStepFor(scale), step) << scale;
        // Each step follows its own parameter, the other scale held at 1.
        for (const bool alongTheTube : {true, false}) {
            TunnelFixture f(64, 48);
            f.obj.head.params[alongTheTube ? kTubeScaleX : kTubeScaleY].value = scale;
            const TunnelMotion m = advanceTunnelMotion(&f.obj);
            EXPECT_EQ(m.scaleStepX, alongTheTube ? step : 65536) << scale;
            EXPECT_EQ(m.scaleStepY, alongTheTube ? 65536 : step) << scale;
        }
    }
}

// 640 x 480 at the defaults; values computed independently in Python.
TEST(TunnelMotion, FirstFramesAt640x480WithTheDefaults) {
    TunnelFixture f(640, 480);
    const TunnelMotion first = advanceTunnelMotion(&f.obj);
    EXPECT_NEAR(f.obj.scrollX, 0.28, 1e-6);
    EXPECT_NEAR(f.obj.scrollY, 1.08, 1e-6);
    EXPECT_DOUBLE_EQ(f.obj.phaseX, double(0.144f) / 10.0);
    EXPECT_DOUBLE_EQ(f.obj.phaseX2, double(0.168f) / 10.0);
    EXPECT_DOUBLE_EQ(f.obj.phaseY, double(0.2f) / 10.0);
    EXPECT_DOUBLE_EQ(f.obj.phaseY2, double(0.3f) / 10.0);
    EXPECT_EQ(first.scaleStepX, 65536);
    EXPECT_EQ(first.scaleStepY, 65536);
    EXPECT_EQ(first.columnOffset, 1497);
    EXPECT_EQ(first.rowOffset, 963);

    // Map entries (u, v) = (135, 147) and (320, 171) fetch input rows 138 and
    // 323, columns 364 and 388.
    buildTunnelLookups(&f.obj, first, 3);
    EXPECT_EQ(f.rowStarts[135], size_t(138) * 640 * 3);
    EXPECT_EQ(f.columnBytes[147], 364u * 3);
    EXPECT_EQ(f.rowStarts[320], size_t(323) * 640 * 3);
    EXPECT_EQ(f.columnBytes[171], 388u * 3);

    const TunnelMotion second = advanceTunnelMotion(&f.obj);
    const TunnelMotion third = advanceTunnelMotion(&f.obj);
    EXPECT_EQ(second.columnOffset, 1497);
    EXPECT_EQ(second.rowOffset, 967);
    EXPECT_EQ(third.rowOffset, 970);
}

// Scroll steps of (0.5 - Translate) * 4, each wrapped once by its own frame
// side: 7 wide and 5 high, so a wrap by the other side shows.
TEST(TunnelMotion, ScrollTravelsAndWrapsByOneFrameSide) {
    struct Case {
        float translate;
        double start;
        double expectedX, expectedY;
    };
    const Case cases[] = {
        {0.5f, 3.25, 3.25, 3.25},  // stands still
        {0.0f, 2.0, 4.0, 4.0},
        {0.0f, 4.0, 6.0, 1.0},     // 6 leaves [0, 5] only
        {0.0f, 3.0, 5.0, 5.0},     // exactly the height stays
        {0.0f, 5.0, 7.0, 2.0},     // exactly the width stays
        {0.0f, 6.0, 1.0, 3.0},     // 8 leaves both
        {1.0f, 2.0, 0.0, 0.0},
        {1.0f, 1.0, 6.0, 4.0},     // -1 wraps up by each side
    };
    for (const Case& c : cases) {
        TunnelFixture f(7, 5);
        f.obj.head.params[kTubeTranslateX].value = c.translate;
        f.obj.head.params[kTubeTranslateY].value = c.translate;
        f.obj.scrollX = f.obj.scrollY = c.start;
        advanceTunnelMotion(&f.obj);
        EXPECT_DOUBLE_EQ(f.obj.scrollX, c.expectedX) << c.translate << " from " << c.start;
        EXPECT_DOUBLE_EQ(f.obj.scrollY, c.expectedY) << c.translate << " from " << c.start;
    }
}

TEST(TunnelMotion, ZeroOffsetsRemoveTheSway) {
    TunnelFixture f(640, 480);
    f.obj.head.params[kTubeOffsetX].value = 0.0f;
    f.obj.head.params[kTubeOffsetY].value = 0.0f;
    for (int frame = 0; frame < 40; ++frame) {
        const TunnelMotion m = advanceTunnelMotion(&f.obj);
        ASSERT_EQ(m.columnOffset, int32_t(1280.0 + f.obj.scrollX)) << frame;
        ASSERT_EQ(m.rowOffset, int32_t(960.0 + f.obj.scrollY)) << frame;
    }
}

// Lookups wrap the scaled position into the frame: rows modulo H, columns
// modulo W, with the products taken modulo 2^32.
TEST(TunnelMotion, LookupsReduceScaledPositionsByTheFrameSize) {
    TunnelFixture f(7, 5);
    const TunnelMotion m{-2036334427, 131072, 1 << 30, 3};
    buildTunnelLookups(&f.obj, m, 4);
    for (uint32_t u = 0; u < 7; ++u) {
        const uint32_t scaled = uint32_t((uint64_t(u) + 3) * 131072u);
        EXPECT_EQ(f.rowStarts[u], size_t((scaled >> 16) % 5) * 7 * 4) << u;
    }
    for (uint32_t v = 0; v < 5; ++v) {
        const uint32_t scaled = uint32_t((uint64_t(v) + (1u << 30)) * uint64_t(uint32_t(-2036334427)));
        EXPECT_EQ(f.columnBytes[v], ((scaled >> 16) % 7) * 4) << v;
    }
}

}  // namespace
