// XolTubeRide1 as a host sees it: loaded with dlopen and driven through
// plugMain. The instance record is read where a test needs the map.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/plugin_checks.h"
#include "warp/tunnel_effect.h"

namespace {

class TubeRide1 : public PluginTest {
protected:
    TubeRide1() : PluginTest("XolTubeRide1") {}
};

const TunnelMapEntry* tunnelMapOf(FFInstanceID instance) {
    return static_cast<const TubeRideObj*>(instance)->fTunnelMap;
}

TEST_F(TubeRide1, DeclaresItsIdentityTextsAndParameters) {
    const PlugExtendedInfoStruct* extended = expectIdentity(plugin, "qx16", "XolTubeRide1", 886);
    ASSERT_NE(extended, nullptr);
    EXPECT_NE(std::string(extended->description).find("tunnel"), std::string::npos);

    expectParameters(plugin, {
        {"Scale X", 1.0f},        {"Scale Y", 1.0f},         {"Offset X", 0.34f},      {"Offset Y", 0.27f},
        {"Rotate1 Cos X", 0.144f}, {"Rotate1 Sin Y", 0.2f},  {"Rotate2 Cos X", 0.168f}, {"Rotate2 Sin Y", 0.3f},
        {"Translate X", 0.43f},   {"Translate Y", 0.23f},    {"FX Amount", 1.0f}});
}

// The map build divides by both sides and keeps the width within 32-bit
// products; the height enters only as a divisor.
TEST_F(TubeRide1, InstantiateRefusesEmptySidesAndWidthsAbove32767) {
    expectInstantiateAnswers(plugin, {
        {0, 480, 2, false},   {640, 0, 1, false},  {0, 0, 2, false},     {32768, 2, 2, false},
        {640, 480, 0, false}, {32767, 2, 2, true}, {2, 32768, 1, true},  {2, 40000, 2, true},
        {1, 1, 2, true},
    }, [](FFInstanceID instance) {
        const auto* self = static_cast<const TubeRideObj*>(instance);
        EXPECT_EQ(self->phaseX + self->phaseX2 + self->phaseY + self->phaseY2 + self->scrollX + self->scrollY, 0.0);
    });
}

// At 1024 x 768 every step of the resampling is 1, so the instance's map is
// the table the library embeds, cell for cell.
struct EmbeddedTable {
    std::vector<TunnelMapEntry> cells;
    TunnelMapEntry at(int row, int column) const { return cells[size_t(row) * 1024 + size_t(column)]; }
};

const EmbeddedTable& embeddedTable() {
    static const EmbeddedTable table = [] {
        EmbeddedTable t;
        FFInstanceID instance = instantiatePlugin(sharedPlugin("XolTubeRide1"), 1024, 768, 2);
        if (!instance) {
            ADD_FAILURE() << "no 1024 x 768 instance";
            return t;
        }
        const TunnelMapEntry* map = tunnelMapOf(instance);
        t.cells.assign(map, map + 1024 * 768);
        callLow(sharedPlugin("XolTubeRide1"), FF_DEINSTANTIATE, mixedNumber(0), instance);
        return t;
    }();
    return table;
}

TEST_F(TubeRide1, EmbeddedTableHasTheTunnelsRangesAndSymmetries) {
    const EmbeddedTable& table = embeddedTable();
    ASSERT_EQ(table.cells.size(), 1024u * 768u);
    std::vector<int> angleCount(615, 0);
    int minV = 1000, maxV = -1, sums307 = 0, sums = 0;
    for (int r = 0; r < 768; ++r) {
        for (int c = 0; c < 1024; ++c) {
            const TunnelMapEntry e = table.at(r, c);
            ASSERT_LT(e.u, 615) << r << ", " << c;
            ++angleCount[e.u];
            minV = std::min(minV, int(e.v));
            maxV = std::max(maxV, int(e.v));
            if (c == 0)
                continue;
            const TunnelMapEntry mirror = table.at(r, 1024 - c);
            ASSERT_EQ(e.v, mirror.v) << r << ", " << c;
            const int sum = (e.u + mirror.u) % 615;
            ASSERT_GE(sum, 306) << r << ", " << c;
            ASSERT_LE(sum, 309) << r << ", " << c;
            sums307 += sum == 307;
            ++sums;
        }
        EXPECT_EQ(table.at(r, 512).u, r < 145 ? 154 : 461) << "row " << r;
    }
    EXPECT_EQ(std::count(angleCount.begin(), angleCount.end(), 0), 0) << "every angle step appears";
    EXPECT_EQ(minV, 21);
    EXPECT_EQ(maxV, 274);
    // Mostly 307: the angle reflected about the vertical.
    EXPECT_GT(sums307, sums / 2);
    // The far end lies just below the edge in the middle column, the nearest
    // wall in the bottom corners.
    EXPECT_LE(table.at(145, 512).v, 22);
    EXPECT_EQ(table.at(767, 0).v, 274);
}

// buildTunnelMap at four frame sizes against the table, each expected entry
// worked out by hand from the steps (768 << 16) / H and (1024 << 16) / W and
// the scale W / 1024.
TEST_F(TubeRide1, MapResamplesTheTableToTheFrameSize) {
    const EmbeddedTable& table = embeddedTable();
    ASSERT_FALSE(table.cells.empty());
    struct Case {
        uint32_t w, h;
        std::function<int(int)> tableRow, tableColumn;
        std::function<TunnelMapEntry(TunnelMapEntry)> scaled;
    };
    const Case cases[] = {
        {1024, 768, [](int y) { return y; }, [](int x) { return x; }, [](TunnelMapEntry e) { return e; }},
        // Steps of 104857 (1.6 less a little) and a scale of 0.625.
        {640, 480, [](int y) { return int((int64_t(y) * 104857) >> 16); },
         [](int x) { return int((int64_t(x) * 104857) >> 16); },
         [](TunnelMapEntry e) { return TunnelMapEntry{uint16_t(e.u * 5 / 8), uint16_t(e.v * 5 / 8)}; }},
        {2048, 1536, [](int y) { return y / 2; }, [](int x) { return x / 2; },
         [](TunnelMapEntry e) { return TunnelMapEntry{uint16_t(2 * e.u), uint16_t(2 * e.v)}; }},
        // A scale of 4: v beyond 127 reaches the cap of 511.
        {4096, 512, [](int y) { return y * 3 / 2; }, [](int x) { return x / 4; },
         [](TunnelMapEntry e) { return TunnelMapEntry{uint16_t(4 * e.u), uint16_t(std::min(4 * e.v, 511))}; }},
        // Taller than 32767: a row step of 1258 (768 << 16 over 40000, 1258.3
        // cut), columns 0 and 512, and a scale of 1/512, which caps u at 1.
        {2, 40000, [](int y) { return int((int64_t(y) * 1258) >> 16); }, [](int x) { return x * 512; },
         [](TunnelMapEntry e) { return TunnelMapEntry{uint16_t(std::min(e.u / 512, 1)), uint16_t(e.v / 512)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        FFInstanceID instance = instantiatePlugin(plugin, c.w, c.h, 1);
        ASSERT_NE(instance, nullptr);
        const TunnelMapEntry* map = tunnelMapOf(instance);
        int mismatches = 0;
        for (int y = 0; y < int(c.h); ++y) {
            for (int x = 0; x < int(c.w); ++x) {
                const TunnelMapEntry want = c.scaled(table.at(c.tableRow(y), c.tableColumn(x)));
                const TunnelMapEntry got = map[size_t(y) * c.w + size_t(x)];
                if ((got.u != want.u || got.v != want.v) && ++mismatches <= 3)
                    ADD_FAILURE() << "entry (" << y << ", " << x << "): (" << got.u << ", " << got.v << ") not ("
                                  << want.u << ", " << want.v << ")";
            }
        }
        EXPECT_EQ(mismatches, 0);
        callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }
}

enum : uint32_t {
    kScaleX = 0, kScaleY = 1, kOffsetX = 2, kOffsetY = 3, kTranslateX = 8, kTranslateY = 9, kFx = 10
};

// Every output pixel fetches the input pixel at the row and column its map
// entry gives for that frame; a 32-bit output keeps the input's fourth byte.
// Orientation 2 walks the map forward, any other value backward (the
// picture turned by 180 degrees). Each frame has an input of its own.
//
// The first frame at 640 x 480 with the defaults fetches row
// (u + 963) mod 480 and column (v + 1497) mod 640. Without sway and with
// "Translate X" 0.5 the column offset stays 2W; at a scale of 0.5 a
// position counts twice. "Translate Y" 0 turns the tube by 2 rows a frame,
// wrapped by the height: after frame n the row offset is 2H + 2n, less H
// for each wrap. At 2 x 40000 the first frame's row offset 80216 (2h plus a
// sway of 215.9 and a scroll of 1.08) wraps with the 16-bit position to
// 14680, and the column offset is 4 (2w, a sway of 0.68, a scroll of 0.28).
TEST_F(TubeRide1, FramesFetchEveryPixelThroughItsMapEntry) {
    struct Case {
        const char* what;
        int w, h;
        uint32_t orientation;
        std::vector<std::pair<uint32_t, float>> params;
        int frames;
        std::function<int(int u, int frame)> row;  // frame counts from 1
        std::function<int(int v, int frame)> column;
    };
    const std::vector<std::pair<uint32_t, float>> still = {
        {kOffsetX, 0.0f}, {kOffsetY, 0.0f}, {kTranslateX, 0.5f}, {kTranslateY, 0.5f}};
    auto with = [&](std::vector<std::pair<uint32_t, float>> more) {
        more.insert(more.begin(), still.begin(), still.end());
        return more;
    };
    const Case cases[] = {
        {"defaults, forward", 640, 480, 2, {}, 1, [](int u, int) { return (u + 963) % 480; },
         [](int v, int) { return (v + 1497) % 640; }},
        {"defaults, backward", 640, 480, 1, {}, 1, [](int u, int) { return (u + 963) % 480; },
         [](int v, int) { return (v + 1497) % 640; }},
        {"defaults, orientation 0 backward", 640, 480, 0, {}, 1, [](int u, int) { return (u + 963) % 480; },
         [](int v, int) { return (v + 1497) % 640; }},
        {"2 x 40000, forward", 2, 40000, 2, {}, 1, [](int u, int) { return ((u + 80216) & 0xFFFF) % 40000; },
         [](int v, int) { return ((v + 4) & 0xFFFF) % 2; }},
        {"2 x 40000, backward", 2, 40000, 1, {}, 1, [](int u, int) { return ((u + 80216) & 0xFFFF) % 40000; },
         [](int v, int) { return ((v + 4) & 0xFFFF) % 2; }},
        {"turning by 2 rows a frame, wrapped by the height", 64, 48, 2, with({{kTranslateY, 0.0f}}), 40,
         [](int u, int n) { return (u + 96 + 2 * n) % 48; }, [](int v, int) { return (v + 128) % 64; }},
        {"\"Scale Y\" 0.5 with \"Scale X\" 1", 641, 479, 2, with({{kScaleY, 0.5f}, {kTranslateY, 0.0f}}), 3,
         [](int u, int n) { return 2 * (u + 958 + 2 * n) % 479; }, [](int v, int) { return (v + 1282) % 641; }},
        {"\"Scale X\" 0.5 with \"Scale Y\" 1", 641, 479, 1, with({{kScaleX, 0.5f}, {kTranslateX, 1.0f}}), 3,
         [](int u, int) { return (u + 958) % 479; },
         [](int v, int n) { return 2 * (v + 1282 + 641 - 2 * n) % 641; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = c.w * c.h;
        FFInstanceID instance = instantiatePlugin(plugin, uint32_t(c.w), uint32_t(c.h), 2, c.orientation);
        ASSERT_NE(instance, nullptr);
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const TunnelMapEntry* map = tunnelMapOf(instance);
        for (int frame = 1; frame <= c.frames; ++frame) {
            const std::vector<uint8_t> input = makeTestFrame(c.w, c.h, 4, uint32_t(frame));
            std::vector<uint8_t> output(input.size());
            ASSERT_EQ(processMulti(plugin, instance, input.data(), output.data(), c.w, c.h, 4), FF_SUCCESS);
            int mismatches = 0;
            for (int k = 0; k < n; ++k) {
                const TunnelMapEntry e = map[c.orientation == 2 ? k : n - 1 - k];
                const size_t source = (size_t(c.row(e.u, frame)) * c.w + size_t(c.column(e.v, frame))) * 4;
                const uint8_t want[4] = {input[source], input[source + 1], input[source + 2],
                                         input[size_t(k) * 4 + 3]};
                if (std::memcmp(&output[size_t(k) * 4], want, 4) != 0 && ++mismatches <= 3)
                    ADD_FAILURE() << "frame " << frame << ", pixel " << k;
            }
            EXPECT_EQ(mismatches, 0) << "frame " << frame;
        }
        callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }
}

// The same instance state gives the same frames through every call path,
// with the host's output apart from or on its input (the cross-fade fused
// into the drawing or done after it), and with any number of threads.
TEST_F(TubeRide1, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {640, 480, 1, 2, {{kFx, 0.5f}, {kScaleX, 0.5f}}},
        {641, 479, 2, 2, {{kFx, 0.3f}, {kScaleY, 0.0f}, {kTranslateX, 0.0f}, {kOffsetY, 1.0f}}},
        {641, 479, 1, 1, {{kScaleX, 0.37f}, {kScaleY, 3e-15f}}},
    };
    const int frames = 3;
    for (const RenderCase& c : cases) {
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
        const Rendering expected = expectSameFramesOnEveryPath(plugin, c, frames, input);
        ASSERT_EQ(expected.frames.size(), size_t(frames));
        EXPECT_NE(expected.frames[0], input);
        EXPECT_NE(expected.frames[1], expected.frames[0]) << "the texture moves from frame to frame";
    }
}

TEST_F(TubeRide1, FxAmountZeroGivesTheInputBack) {
    expectInputBackAtZeroFxAmount(plugin, kFx, 320, 240, 1);
    expectInputBackAtZeroFxAmount(plugin, kFx, 320, 240, 2);
}

// A host slot whose pixels are smaller than the instance's is refused with a
// report: nothing is drawn, the output stays as it was and the motion waits.
TEST_F(TubeRide1, OtherPixelSizeIsRefusedWithoutTouchingAnything) {
    const struct {
        uint32_t depth;
        int slotBpp;
    } cases[] = {{2, 3}, {1, 2}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", slot of " << c.slotBpp << " bytes per pixel");
        const int w = 64, h = 48;
        FFInstanceID instance = instantiatePlugin(plugin, w, h, c.depth);
        ASSERT_NE(instance, nullptr);
        const std::vector<uint8_t> input = makeTestFrame(w, h, 4, 7);
        std::vector<uint8_t> output(input.size(), 0x5A);
        ReportCapture capture;
        startCapture(&capture);
        const uint32_t r = processMulti(plugin, instance, input.data(), output.data(), w, h, c.slotBpp);
        const std::vector<ErrorReportLine> reports = finishCapture(&capture);
        EXPECT_EQ(r, FF_FAIL);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].caption, "Xol_Multi");
        EXPECT_EQ(reports[0].text, "Error: No valid input data present");
        EXPECT_TRUE(output == std::vector<uint8_t>(input.size(), 0x5A));
        const auto* self = static_cast<const TubeRideObj*>(instance);
        EXPECT_EQ(self->scrollX, 0.0);
        EXPECT_EQ(self->phaseX, 0.0);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

}  // namespace
