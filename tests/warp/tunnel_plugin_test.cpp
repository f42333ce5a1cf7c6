// XolTubeRide1 as a host sees it: loaded with dlopen and driven through
// plugMain. The instance record is read where a test needs the map.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"
#include "warp/tunnel_effect.h"

namespace {

const LoadedPlugin& tubeRide1() {
    static const LoadedPlugin plugin = [] {
        LoadedPlugin p;
        std::string error;
        if (!loadPlugin(pluginPath("XolTubeRide1"), &p, &error))
            ADD_FAILURE() << error;
        return p;
    }();
    return plugin;
}

class TubeRide1 : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(tubeRide1().plugMain, nullptr); }
    const LoadedPlugin& plugin = tubeRide1();
};

const TunnelMapEntry* tunnelMapOf(FFInstanceID instance) {
    return static_cast<const TubeRideObj*>(instance)->fTunnelMap;
}

TEST_F(TubeRide1, DeclaresItsIdentityTextsAndParameters) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::memcmp(info->uniqueId, "qx16", 4), 0);
    const char name[16] = "XolTubeRide1";  // zero-padded to 16
    EXPECT_EQ(std::memcmp(info->pluginName, name, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);

    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, 886u);
    EXPECT_NE(std::string(extended->description).find("tunnel"), std::string::npos);
    EXPECT_EQ(std::string(extended->about).rfind("XolTubeRide1 - Version 3.x - ", 0), 0u) << extended->about;

    const std::pair<const char*, float> params[] = {
        {"Scale X", 1.0f},        {"Scale Y", 1.0f},         {"Offset X", 0.34f},      {"Offset Y", 0.27f},
        {"Rotate1 Cos X", 0.144f}, {"Rotate1 Sin Y", 0.2f},  {"Rotate2 Cos X", 0.168f}, {"Rotate2 Sin Y", 0.3f},
        {"Translate X", 0.43f},   {"Translate Y", 0.23f},    {"FX Amount", 1.0f}};
    ASSERT_EQ(parameterCount(plugin), 11u);
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(parameterName(plugin, i), params[i].first) << i;
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, params[i].second) << params[i].first;
    }
}

TEST_F(TubeRide1, InstantiateRefusesSidesOutsideOneTo32767) {
    struct Case {
        uint32_t w, h, depth;
        bool accepted;
    };
    const Case cases[] = {
        {0, 480, 2, false},  {640, 0, 1, false},  {32768, 2, 2, false}, {2, 32768, 1, false},
        {640, 480, 0, false}, {32767, 2, 2, true}, {2, 32767, 1, true},   {1, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth);
        FFInstanceID instance = instantiatePlugin(plugin, c.w, c.h, c.depth);
        ASSERT_EQ(instance != nullptr, c.accepted);
        if (!instance)
            continue;
        const auto* self = static_cast<const TubeRideObj*>(instance);
        EXPECT_EQ(self->phaseX + self->phaseX2 + self->phaseY + self->phaseY2 + self->scrollX + self->scrollY, 0.0);
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(int(c.w), int(c.h), bpp);
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), int(c.w), int(c.h), bpp), FF_SUCCESS);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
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
        FFInstanceID instance = instantiatePlugin(tubeRide1(), 1024, 768, 2);
        if (!instance) {
            ADD_FAILURE() << "no 1024 x 768 instance";
            return t;
        }
        const TunnelMapEntry* map = tunnelMapOf(instance);
        t.cells.assign(map, map + 1024 * 768);
        callLow(tubeRide1(), FF_DEINSTANTIATE, mixedNumber(0), instance);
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

// The first frame at 640 x 480 with the defaults fetches input row
// (u + 963) mod 480 and column (v + 1497) mod 640 for every map entry; a
// 32-bit output keeps the input's fourth byte. Orientation 2 walks the map
// forward, any other value backward (the picture turned by 180 degrees).
TEST_F(TubeRide1, FirstFrameFetchesEveryPixelThroughItsMapEntry) {
    const int w = 640, h = 480, n = w * h;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 4);
    for (uint32_t orientation : {2u, 1u, 0u}) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        FFInstanceID instance = instantiatePlugin(plugin, w, h, 2, orientation);
        ASSERT_NE(instance, nullptr);
        std::vector<uint8_t> output(input.size());
        ASSERT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, 4), FF_SUCCESS);
        const TunnelMapEntry* map = tunnelMapOf(instance);
        int mismatches = 0;
        for (int k = 0; k < n; ++k) {
            const TunnelMapEntry e = map[orientation == 2 ? k : n - 1 - k];
            const size_t source = (size_t((e.u + 963) % h) * w + size_t((e.v + 1497) % w)) * 4;
            const uint8_t want[4] = {input[source], input[source + 1], input[source + 2], input[size_t(k) * 4 + 3]};
            if (std::memcmp(&output[size_t(k) * 4], want, 4) != 0 && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << k;
        }
        EXPECT_EQ(mismatches, 0);
        callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }
}

enum : uint32_t { kScaleX = 0, kScaleY = 1, kOffsetY = 3, kTranslateX = 8, kFx = 10 };

struct RenderCase {
    uint32_t width, height, depth, orientation;
    std::vector<std::pair<uint32_t, float>> params;
};

// A call path: the function code, and for code 16 whether the host's output
// is its input buffer.
struct CallPath {
    uint32_t code;
    bool inPlace;
};

// Renders `count` frames of one input through one call path with the given
// number of OpenMP threads; the results end with the destruction's.
std::pair<std::vector<std::vector<uint8_t>>, std::vector<uint32_t>> renderFrames(
    const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads, int count,
    const std::vector<uint8_t>& input) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;
    const int savedThreads = omp_get_max_threads();
    omp_set_num_threads(threads);
    FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth, c.orientation);
    if (instance) {
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const int w = int(c.width), h = int(c.height), bpp = c.depth == 2 ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> frame = input;
            if (path.code == FF_PROCESSFRAME) {
                results.push_back(processInPlace(plugin, instance, frame.data()));
            } else if (path.code == FF_PROCESSFRAMECOPY) {
                results.push_back(processCopy(plugin, instance, input.data(), frame.data()));
            } else {
                const uint8_t* source = path.inPlace ? frame.data() : input.data();
                results.push_back(processMulti(plugin, instance, source, frame.data(), w, h, bpp));
            }
            frames.push_back(std::move(frame));
        }
        results.push_back(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance));
    }
    omp_set_num_threads(savedThreads);
    return {frames, results};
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
    const CallPath reference{FF_PROCESSFRAMEMULTI, false};
    const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                 {{FF_PROCESSFRAMECOPY, false}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 1}};
    const int frames = 3;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                        << c.orientation);
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
        const auto [expected, expectedResults] = renderFrames(plugin, c, reference, 8, frames, input);
        ASSERT_EQ(expectedResults, std::vector<uint32_t>(frames + 1, FF_SUCCESS));
        EXPECT_NE(expected[0], input);
        EXPECT_NE(expected[1], expected[0]) << "the texture moves from frame to frame";
        for (const auto& [path, threads] : variants) {
            SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ")
                                            << threads << " threads");
            const auto [got, results] = renderFrames(plugin, c, path, threads, frames, input);
            EXPECT_EQ(results, expectedResults);
            for (int i = 0; i < frames && i < int(got.size()); ++i)
                EXPECT_TRUE(got[i] == expected[i]) << "frame " << i;
        }
    }
}

TEST_F(TubeRide1, FxAmountZeroGivesTheInputBack) {
    for (uint32_t depth : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        const int w = 320, h = 240, bpp = depth == 2 ? 4 : 3;
        FFInstanceID instance = instantiatePlugin(plugin, w, h, depth);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setParameter(plugin, instance, kFx, 0.0f));
        const std::vector<uint8_t> input = makeTestFrame(w, h, bpp);
        std::vector<uint8_t> output(input.size());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, bpp), FF_SUCCESS);
            EXPECT_TRUE(output == input) << "frame " << i;
        }
        std::vector<uint8_t> frame = input;
        EXPECT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
        EXPECT_TRUE(frame == input);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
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
