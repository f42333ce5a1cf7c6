// XolSwirler1 as a host sees it: loaded with dlopen and driven through plugMain.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

namespace {

const LoadedPlugin& swirler1() {
    static const LoadedPlugin plugin = [] {
        LoadedPlugin p;
        std::string error;
        if (!loadPlugin(pluginPath("XolSwirler1"), &p, &error))
            ADD_FAILURE() << error;
        return p;
    }();
    return plugin;
}

class Swirler1 : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(swirler1().plugMain, nullptr); }
    const LoadedPlugin& plugin = swirler1();
};

TEST_F(Swirler1, DeclaresItsIdentityTextsAndParameters) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajorVersion, 1u);
    EXPECT_EQ(info->apiMinorVersion, 0u);
    EXPECT_EQ(std::memcmp(info->uniqueId, "qx0v", 4), 0);
    const char name[16] = "XolSwirler1";  // zero-padded to 16
    EXPECT_EQ(std::memcmp(info->pluginName, name, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);

    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, 915u);
    EXPECT_STREQ(extended->description,
                 "Morph with 4 different predefined maps and options to control them - variation 1");
    EXPECT_EQ(std::string(extended->about).rfind("XolSwirler1 - Version 3.x - ", 0), 0u) << extended->about;
    EXPECT_EQ(extended->extendedDataSize, 0u);
    EXPECT_EQ(extended->extendedDataBlock, nullptr);

    const std::pair<const char*, float> params[] = {
        {"Map Blend", 0.2f},    {"Swirler Map", 0.51f}, {"Scale X", 0.5f},     {"Scale Y", 0.854f},
        {"Offset X", 0.5f},     {"Offset Y", 0.5f},     {"CosX SinX", 0.0f},   {"SinY SinY", 0.0f},
        {"Transpose X", 0.55f}, {"Transpose Y", 0.55f}, {"Shade Amount", 0.75f}, {"Alpha Shade", 0.0f},
        {"FX Amount", 1.0f}};
    ASSERT_EQ(parameterCount(plugin), 13u);
    for (uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(parameterName(plugin, i), params[i].first) << i;
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, params[i].second) << params[i].first;
    }
}

TEST_F(Swirler1, InstantiateRefusesSizesTheEngineCannotIndex) {
    struct Case {
        uint32_t w, h, depth;
        bool accepted;
    };
    const Case cases[] = {
        {0, 480, 2, false},    {640, 0, 2, false},   {32769, 16, 2, false}, {16, 32769, 1, false},
        {5000, 3, 2, false},   {3, 5000, 1, false},  {640, 480, 0, false},  {32768, 4, 2, true},
        {4, 32768, 1, true},   {5000, 7, 2, true},   {4097, 4, 1, true},
    };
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
    uint32_t width, height, depth, orientation;
    std::vector<std::pair<uint32_t, float>> params;
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;
};

// Creates the instance on a fresh thread, where the random generator starts
// at 1, so every call gets the same maps; then renders `count` frames of the
// same input through one call path with the given OpenMP thread count.
// A call path: the function code, and for code 16 whether the host's output
// is its input buffer.
struct CallPath {
    uint32_t code;
    bool inPlace;
};

Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              int count, const std::vector<uint8_t>& input) {
    Rendering out;
    std::thread worker([&] {
        omp_set_num_threads(threads);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth, c.orientation);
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

enum : uint32_t { kSwirlerMap = 1, kCosXSinX = 6, kSinYSinY = 7, kTransposeX = 8, kShade = 10, kAlpha = 11, kFx = 12 };

// The same instance state gives the same frames through every call path,
// with the host's output apart from or on its input, and with any number of
// threads, at full and at quarter size.
TEST_F(Swirler1, CallPathsAndThreadCountsGiveTheSameFrames) {
    const RenderCase cases[] = {
        {640, 480, 2, 1, {}},
        {640, 480, 1, 2, {{kShade, 1.0f}, {kAlpha, 1.0f}, {kCosXSinX, 0.3f}, {kSinYSinY, 0.7f}}},
        {641, 479, 2, 2, {{kAlpha, 0.6f}, {kCosXSinX, 0.5f}, {kSinYSinY, 0.25f}, {kTransposeX, 0.1f}}},
        {641, 479, 1, 1, {}},
        {4100, 8, 2, 1, {}},
        {4100, 8, 1, 2, {{kFx, 0.5f}, {kSwirlerMap, 0.9f}, {kShade, 0.0f}}},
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
        const Rendering expected = renderOnFreshThread(plugin, c, reference, 8, frames, input);
        ASSERT_EQ(expected.results, std::vector<uint32_t>(frames + 1, FF_SUCCESS));
        for (const auto& frame : expected.frames)
            EXPECT_NE(frame, input);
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

TEST_F(Swirler1, FxAmountZeroGivesTheInputBack) {
    const uint32_t sizes[][3] = {{640, 480, 2}, {641, 479, 1}, {4100, 8, 2}, {4100, 8, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " depth " << s[2]);
        const int w = int(s[0]), h = int(s[1]), bpp = s[2] == 2 ? 4 : 3;
        FFInstanceID instance = instantiatePlugin(plugin, s[0], s[1], s[2]);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setParameter(plugin, instance, kFx, 0.0f));
        const std::vector<uint8_t> input = makeTestFrame(w, h, bpp);
        std::vector<uint8_t> output(input.size());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, bpp), FF_SUCCESS);
            EXPECT_TRUE(output == input) << "frame " << i;
        }
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

}  // namespace
