/*
 * Shared test checks over one loaded plug-in library. sharedPlugin loads each library once.
 * expectIdentity and expectParameters read the information records and parameter defaults.
 * expectInstantiateAnswers checks which sizes the plug-in accepts. For rendering,
 * renderOnFreshThread starts a new thread that runs renderOnThisThread.
 * expectSameFramesOnEveryPath renders the reference path first, then renders every entry of
 * kOtherPathsAndThreads and compares each one's results and bytes with the reference.
 */
#include "tests/support/plugin_checks.h"

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>

// try_emplace default-constructs the record the first time a name is asked for. A failed load is
// reported as a test failure but the empty record stays in the map, so later calls for that name
// return it without trying again. Entries of a std::map keep their address when others are
// inserted, so PluginTest can hold a reference to one.
const LoadedPlugin& sharedPlugin(const std::string& name) {
    static std::map<std::string, LoadedPlugin> plugins;
    auto [it, added] = plugins.try_emplace(name);
    if (added) {
        std::string error;
        if (!loadPlugin(pluginPath(name), &it->second, &error))
            ADD_FAILURE() << error;
    }
    return it->second;
}

const PlugExtendedInfoStruct* expectIdentity(const LoadedPlugin& plugin, const char* uniqueId, const char* name,
                                             uint32_t minorVersion) {
    // FF_GETINFO returns its record through PointerValue; a null record skips the field checks
    // instead of dereferencing it.
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    EXPECT_NE(info, nullptr);
    if (info) {
        EXPECT_EQ(info->apiMajorVersion, 1u);
        EXPECT_EQ(info->apiMinorVersion, 0u);
        EXPECT_EQ(std::memcmp(info->uniqueId, uniqueId, 4), 0);
        // The name is copied into 16 zeroed bytes, at most 16 of them. A 10-character name is
        // compared with six trailing zeros, and a longer name is cut to its first 16 bytes with no
        // terminator.
        char padded[16] = {};
        std::memcpy(padded, name, std::min(std::strlen(name), sizeof padded));
        EXPECT_EQ(std::memcmp(info->pluginName, padded, 16), 0);
        EXPECT_EQ(info->pluginType, 0u);
    }
    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    EXPECT_NE(extended, nullptr);
    // Every later check reads through extended, so a missing record ends the check here.
    if (!extended)
        return nullptr;
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, minorVersion);
    EXPECT_NE(extended->description, nullptr);
    // rfind starting at position 0 can only match at 0, so this is a starts-with test.
    EXPECT_EQ(std::string(extended->about).rfind(std::string(name) + " - Version 3.x - ", 0), 0u) << extended->about;
    EXPECT_EQ(extended->extendedDataSize, 0u);
    EXPECT_EQ(extended->extendedDataBlock, nullptr);
    return extended;
}

void expectParameters(const LoadedPlugin& plugin, const std::vector<std::pair<std::string, float>>& params) {
    // ASSERT leaves the function on a count mismatch, so the loop never indexes past the list.
    ASSERT_EQ(parameterCount(plugin), params.size());
    for (uint32_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(parameterName(plugin, i), params[i].first) << i;
        // The default arrives as a 32-bit number carrying the float's bits, and memcpy
        // reinterprets them; for example, 0x3F000000 gives 0.5f.
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, params[i].second) << params[i].first;
    }
}

void expectInstantiateAnswers(const LoadedPlugin& plugin, const std::vector<SizeCase>& cases,
                              const std::function<void(FFInstanceID)>& created) {
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth);
        // The fourth field is the orientation, always 1 here.
        VideoInfoStruct vi{c.w, c.h, c.depth, 1};
        const uintptr_t r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi));
        if (!c.accepted) {
            EXPECT_EQ(r, uintptr_t(-1));
            continue;
        }
        // A failing ASSERT returns from the whole function, so the cases after an unexpectedly
        // refused one are not tried.
        ASSERT_NE(r, uintptr_t(-1));
        auto* instance = reinterpret_cast<FFInstanceID>(r);
        if (created)
            created(instance);
        // Depth 2 means 4 bytes per pixel; every other depth is treated as 3.
        const int bpp = c.depth == 2 ? 4 : 3;
        const std::vector<uint8_t> input = makeTestFrame(int(c.w), int(c.h), bpp);
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), int(c.w), int(c.h), bpp), FF_SUCCESS);
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
}

// Each entry is a call path and an OpenMP thread count. The list mixes codes, in-place use and 1
// or 8 threads, and leaves out the reference pairing of code 16, separate output and 8 threads.
const std::pair<CallPath, int> kOtherPathsAndThreads[8] = {{{FF_PROCESSFRAME, false}, 8},
                                                           {{FF_PROCESSFRAMECOPY, false}, 8},
                                                           {{FF_PROCESSFRAMECOPY, true}, 8},
                                                           {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                           {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                           {{FF_PROCESSFRAMEMULTI, true}, 1},
                                                           {{FF_PROCESSFRAME, false}, 1},
                                                           {{FF_PROCESSFRAMECOPY, false}, 1}};

Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              int count, const std::vector<uint8_t>& input) {
    // Repeats the one input count times and renders through the overload that takes a list.
    return renderOnFreshThread(plugin, c, path, threads, std::vector<std::vector<uint8_t>>(size_t(count), input));
}

std::vector<std::vector<uint8_t>> differentTestFrames(const RenderCase& c, int count) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3, uint32_t(i + 1)));
    return frames;
}

Rendering renderOnThisThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                             const std::vector<std::vector<uint8_t>>& inputs,
                             const std::vector<FrameSettings>& perFrame) {
    Rendering out;
    // The lambda lets a failed creation return early and still reach the final return of out.
    [&] {
        // Sets the thread count used by this thread's later OpenMP parallel regions.
        omp_set_num_threads(threads);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth, c.orientation);
        if (!instance) {
            // On a failed creation the results hold only FF_FAIL and there are no frames.
            out.results.push_back(FF_FAIL);
            return;
        }
        // The case's parameters are set once, before the first frame.
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const int w = int(c.width), h = int(c.height), bpp = c.depth == 2 ? 4 : 3;
        for (size_t i = 0; i < inputs.size(); ++i) {
            // A perFrame list shorter than inputs leaves the later frames with whatever settings
            // came before.
            if (i < perFrame.size())
                for (const auto& [index, value] : perFrame[i])
                    setParameter(plugin, instance, index, value);
            const std::vector<uint8_t>& input = inputs[i];
            // frame starts as a copy of the input. In place, it is both source and output;
            // otherwise the untouched input is the source and frame is overwritten as the output.
            std::vector<uint8_t> frame = input;
            const uint8_t* source = path.inPlace ? frame.data() : input.data();
            if (path.code == FF_PROCESSFRAME)
                out.results.push_back(processInPlace(plugin, instance, frame.data()));
            else if (path.code == FF_PROCESSFRAMECOPY)
                out.results.push_back(processCopy(plugin, instance, source, frame.data()));
            else
                out.results.push_back(processMulti(plugin, instance, source, frame.data(), w, h, bpp));
            out.frames.push_back(std::move(frame));
        }
        // The destruction result is appended after one result per frame.
        out.results.push_back(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance));
    }();
    return out;
}

Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              const std::vector<std::vector<uint8_t>>& inputs,
                              const std::vector<FrameSettings>& perFrame) {
    Rendering out;
    // The lambda captures by reference; join returns before out is read or goes out of scope.
    std::thread([&] { out = renderOnThisThread(plugin, c, path, threads, inputs, perFrame); }).join();
    return out;
}

Rendering expectSameFramesOnEveryPath(const LoadedPlugin& plugin, const RenderCase& c, int count,
                                      const std::vector<uint8_t>& input) {
    return expectSameFramesOnEveryPath(plugin, c, std::vector<std::vector<uint8_t>>(size_t(count), input));
}

Rendering expectSameFramesOnEveryPath(const LoadedPlugin& plugin, const RenderCase& c,
                                      const std::vector<std::vector<uint8_t>>& inputs) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                    << c.orientation);
    const Rendering expected = renderOnFreshThread(plugin, c, kReferencePath, kReferenceThreads, inputs);
    // The reference must succeed on every frame and on destruction; for example, three inputs need
    // four FF_SUCCESS entries.
    EXPECT_EQ(expected.results, std::vector<uint32_t>(inputs.size() + 1, FF_SUCCESS));
    for (const auto& [path, threads] : kOtherPathsAndThreads) {
        SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ") << threads
                                        << " threads");
        const Rendering r = renderOnFreshThread(plugin, c, path, threads, inputs);
        EXPECT_EQ(r.results, expected.results);
        // Bounding by both sizes means a failed path with no frames compares no bytes, while its
        // result list still shows the mismatch.
        for (size_t i = 0; i < r.frames.size() && i < expected.frames.size(); ++i)
            EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
    }
    return expected;
}

void expectInputBackAtZeroFxAmount(const LoadedPlugin& plugin, uint32_t fxIndex, uint32_t width, uint32_t height,
                                   uint32_t depth) {
    SCOPED_TRACE(testing::Message() << width << "x" << height << " depth " << depth);
    const int w = int(width), h = int(height), bpp = depth == 2 ? 4 : 3;
    FFInstanceID instance = instantiatePlugin(plugin, width, height, depth);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(setParameter(plugin, instance, fxIndex, 0.0f));
    const std::vector<uint8_t> input = makeTestFrame(w, h, bpp);
    std::vector<uint8_t> output(input.size());
    // Two frames through code 16 check that the input still comes back when state is carried from
    // a first frame.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), w, h, bpp), FF_SUCCESS);
        EXPECT_TRUE(output == input) << "frame " << i;
    }
    // The in-place call gets a copy, so input stays available as the expected value.
    std::vector<uint8_t> frame = input;
    EXPECT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
    EXPECT_TRUE(frame == input) << "in place";
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}
