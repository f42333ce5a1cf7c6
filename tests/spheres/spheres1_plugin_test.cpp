// XolSpheres1 as a host sees it: loaded with dlopen and driven through plugMain.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

namespace {

const LoadedPlugin& spheres1() {
    static const LoadedPlugin plugin = [] {
        LoadedPlugin p;
        std::string error;
        if (!loadPlugin(pluginPath("XolSpheres1"), &p, &error))
            ADD_FAILURE() << error;
        return p;
    }();
    return plugin;
}

class Spheres1 : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(spheres1().plugMain, nullptr); }
    const LoadedPlugin& plugin = spheres1();
};

enum : uint32_t { kLimit1, kLimit2, kLimit3, kMultiply1, kMultiply2, kMultiply3 };

TEST_F(Spheres1, DeclaresItsIdentityTextsAndParameters) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajorVersion, 1u);
    EXPECT_EQ(info->apiMinorVersion, 0u);
    EXPECT_EQ(std::memcmp(info->uniqueId, "qx2a", 4), 0);
    const char name[16] = "XolSpheres1";  // zero-padded to 16
    EXPECT_EQ(std::memcmp(info->pluginName, name, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);

    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, 894u);
    EXPECT_STREQ(extended->description, "Input is turned into translucent circles/spheres");
    EXPECT_EQ(std::string(extended->about).rfind("XolSpheres1 - Version 3.x - ", 0), 0u) << extended->about;
    EXPECT_EQ(extended->extendedDataSize, 0u);
    EXPECT_EQ(extended->extendedDataBlock, nullptr);

    const std::pair<const char*, float> params[] = {{"Limit 1", 0.2f},    {"Limit 2", 0.4f},    {"Limit 3", 0.6f},
                                                    {"Multiply 1", 0.7f}, {"Multiply 2", 0.5f}, {"Multiply 3", 0.3f}};
    ASSERT_EQ(parameterCount(plugin), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(parameterName(plugin, i), params[i].first) << i;
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, params[i].second) << params[i].first;
    }
}

TEST_F(Spheres1, InstantiateTakes24And32BitFramesOfAnySize) {
    struct Case {
        uint32_t w, h, depth;
        bool accepted;
    };
    const Case cases[] = {{640, 480, 0, false}, {640, 480, 3, false}, {0, 480, 2, false}, {1, 1, 2, true},
                          {1, 1, 1, true},      {7, 5, 2, true},      {33000, 2, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth);
        VideoInfoStruct vi{c.w, c.h, c.depth, 1};
        const uintptr_t r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi));
        if (!c.accepted) {
            EXPECT_EQ(r, uintptr_t(-1));
            continue;
        }
        ASSERT_NE(r, uintptr_t(-1));
        auto* instance = reinterpret_cast<FFInstanceID>(r);
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(int(c.w), int(c.h), bpp);
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), int(c.w), int(c.h), bpp), FF_SUCCESS);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

struct RenderCase {
    uint32_t width, height, depth;
    std::vector<std::pair<uint32_t, float>> params;
};

struct CallPath {
    uint32_t code;
    bool inPlace;
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;
};

// Creates the instance on a fresh thread, where the random generator starts
// at 1, so every call gets the same offset fields; then renders `count`
// frames of the same input through one call path.
Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              int count, const std::vector<uint8_t>& input) {
    Rendering out;
    std::thread worker([&] {
        omp_set_num_threads(threads);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth);
        if (!instance) {
            out.results.push_back(FF_FAIL);
            return;
        }
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const int w = int(c.width), h = int(c.height), bpp = c.depth == 2 ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> frame = input;
            if (path.code == FF_PROCESSFRAME) {
                out.results.push_back(processInPlace(plugin, instance, frame.data()));
            } else if (path.code == FF_PROCESSFRAMECOPY) {
                out.results.push_back(processCopy(plugin, instance, input.data(), frame.data()));
            } else {
                const uint8_t* source = path.inPlace ? frame.data() : input.data();
                out.results.push_back(processMulti(plugin, instance, source, frame.data(), w, h, bpp));
            }
            out.frames.push_back(std::move(frame));
        }
        out.results.push_back(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance));
    });
    worker.join();
    return out;
}

// Five frames take in the first redraws of every field's target.
TEST_F(Spheres1, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, {}},
        {641, 479, 1, {{kLimit1, 0.0f}, {kLimit3, 0.3f}, {kMultiply2, 1.0f}}},
        {1100, 70, 2, {{kLimit2, 0.0f}, {kMultiply3, 1.0f}, {kMultiply1, 0.1f}}},
        {7, 5, 2, {}},
    };
    const CallPath reference{FF_PROCESSFRAMEMULTI, false};
    const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                 {{FF_PROCESSFRAMECOPY, false}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                 {{FF_PROCESSFRAMECOPY, false}, 1}};
    const int frames = 5;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), bpp);
        const Rendering expected = renderOnFreshThread(plugin, c, reference, 8, frames, input);
        ASSERT_EQ(expected.results, std::vector<uint32_t>(frames + 1, FF_SUCCESS));
        for (int i = 1; i < frames && c.width > 8; ++i)
            EXPECT_TRUE(expected.frames[i] != expected.frames[i - 1]) << "the circles wobble, frame " << i;
        for (const auto& [path, threads] : variants) {
            SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ")
                                            << threads << " threads");
            const Rendering r = renderOnFreshThread(plugin, c, path, threads, frames, input);
            EXPECT_EQ(r.results, expected.results);
            for (int i = 0; i < frames; ++i)
                EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
        }
    }
}

TEST_F(Spheres1, FourthByteComesFromTheInputUnmoved) {
    FFInstanceID instance = instantiatePlugin(plugin, 200, 150, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> input = makeTestFrame(200, 150, 4, 9);
    std::vector<uint8_t> output(input.size());
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(processCopy(plugin, instance, input.data(), output.data()), FF_SUCCESS);
        for (size_t i = 3; i < input.size(); i += 4)
            ASSERT_EQ(output[i], input[i]) << "byte " << i;
    }
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}

// A layer needs frames at least two of its grid steps wide and high; the
// other layers are switched off by a gain of 0.
TEST_F(Spheres1, LayersDrawOnlyOnFramesLargeEnoughForACell) {
    struct Case {
        uint32_t width, height;
        int layer;
        bool circles;
    };
    const Case cases[] = {{7, 64, 1, false},  {8, 64, 1, true},  {15, 64, 2, false}, {16, 64, 2, true},
                          {64, 31, 3, false}, {64, 32, 3, true}, {4, 4, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " layer " << c.layer);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, 1);
        ASSERT_NE(instance, nullptr);
        for (int k = 0; k < 3; ++k) {
            setParameter(plugin, instance, kLimit1 + k, 0.0f);
            setParameter(plugin, instance, kMultiply1 + k, k + 1 == c.layer ? 1.0f : 0.0f);
        }
        std::vector<uint8_t> frame(size_t(c.width) * c.height * 3, 255);
        ASSERT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
        EXPECT_EQ(std::any_of(frame.begin(), frame.end(), [](uint8_t b) { return b != 0; }), c.circles);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

// Frames of 2 bytes per pixel draw nothing but still drift the fields; pixels
// larger than the instance's are refused and change nothing.
TEST_F(Spheres1, OtherPixelSizesInAHostRecord) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 4, 5);
    Rendering withSmallFrame, plain;
    std::thread([&] {
        FFInstanceID instance = instantiatePlugin(plugin, w, h, 2);
        std::vector<uint8_t> small(size_t(w) * h * 2, 0xAB), out(input.size(), 0xCD);
        withSmallFrame.results.push_back(processMulti(plugin, instance, input.data(), small.data(), w, h, 2));
        withSmallFrame.frames.push_back(small);
        ReportCapture capture;
        startCapture(&capture);
        withSmallFrame.results.push_back(processMulti(plugin, instance, input.data(), out.data(), w, h, 5));
        const std::vector<ErrorReportLine> reports = finishCapture(&capture);
        EXPECT_EQ(reports.size(), 1u);
        withSmallFrame.frames.push_back(out);
        for (int i = 0; i < 3; ++i) {
            withSmallFrame.results.push_back(processMulti(plugin, instance, input.data(), out.data(), w, h, 4));
            withSmallFrame.frames.push_back(out);
        }
        callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }).join();
    std::thread([&] {
        FFInstanceID instance = instantiatePlugin(plugin, w, h, 2);
        std::vector<uint8_t> out(input.size());
        for (int i = 0; i < 4; ++i) {
            plain.results.push_back(processMulti(plugin, instance, input.data(), out.data(), w, h, 4));
            plain.frames.push_back(out);
        }
        callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }).join();

    EXPECT_EQ(withSmallFrame.results, (std::vector<uint32_t>{FF_SUCCESS, FF_FAIL, FF_SUCCESS, FF_SUCCESS, FF_SUCCESS}));
    // Right after creation the sum is empty.
    EXPECT_EQ(withSmallFrame.frames[0], std::vector<uint8_t>(size_t(w) * h * 2, 0));
    EXPECT_EQ(withSmallFrame.frames[1], std::vector<uint8_t>(input.size(), 0xCD));
    // The small frame drifted the fields; the refused one did not.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(withSmallFrame.frames[2 + i] == plain.frames[1 + i]) << "frame " << i;

    FFInstanceID instance24 = instantiatePlugin(plugin, w, h, 1);
    ASSERT_NE(instance24, nullptr);
    std::vector<uint8_t> out(input.size(), 0xEE);
    ReportCapture capture;
    startCapture(&capture);
    EXPECT_EQ(processMulti(plugin, instance24, input.data(), out.data(), w, h, 4), FF_FAIL);
    finishCapture(&capture);
    EXPECT_EQ(out, std::vector<uint8_t>(input.size(), 0xEE));
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance24), FF_SUCCESS);
}

}  // namespace
