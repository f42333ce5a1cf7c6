#include "tests/support/plugin_checks.h"

#include "tests/support/plugin_host.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>

const LoadedPlugin& loadedPlugin(const char* name) {
    static std::map<std::string, LoadedPlugin> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        LoadedPlugin p;
        std::string error;
        if (!loadPlugin(pluginPath(name), &p, &error))
            ADD_FAILURE() << error;
        found = loaded.emplace(name, p).first;
    }
    return found->second;
}

void expectDeclarations(const LoadedPlugin& plugin, const PluginDeclarations& expected) {
    const auto* info = static_cast<const PlugInfoStruct*>(callPlugin(plugin, FF_GETINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajorVersion, 1u);
    EXPECT_EQ(info->apiMinorVersion, 0u);
    EXPECT_EQ(std::memcmp(info->uniqueId, expected.uniqueId, 4), 0);
    char name[16] = {};  // zero-padded to 16
    std::memcpy(name, expected.name, std::min(sizeof name, std::strlen(expected.name)));
    EXPECT_EQ(std::memcmp(info->pluginName, name, 16), 0);
    EXPECT_EQ(info->pluginType, 0u);

    const auto* extended =
        static_cast<const PlugExtendedInfoStruct*>(callPlugin(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->pluginMajorVersion, 3u);
    EXPECT_EQ(extended->pluginMinorVersion, expected.minorVersion);
    EXPECT_STREQ(extended->description, expected.description);
    EXPECT_EQ(std::string(extended->about).rfind(expected.aboutPrefix, 0), 0u) << extended->about;
    EXPECT_EQ(extended->extendedDataSize, 0u);
    EXPECT_EQ(extended->extendedDataBlock, nullptr);

    ASSERT_EQ(parameterCount(plugin), expected.params.size());
    for (uint32_t i = 0; i < expected.params.size(); ++i) {
        EXPECT_EQ(parameterName(plugin, i), expected.params[i].first) << i;
        const uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(value, expected.params[i].second) << expected.params[i].first;
    }
}

void expectInstantiation(const LoadedPlugin& plugin, const InstanceCase& c) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
    VideoInfoStruct vi{c.width, c.height, c.depth, 1};
    const uintptr_t r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi));
    if (!c.accepted) {
        EXPECT_EQ(r, uintptr_t(-1));
        return;
    }
    ASSERT_NE(r, uintptr_t(-1));
    auto* instance = reinterpret_cast<FFInstanceID>(r);
    const int bpp = c.depth == 2 ? 4 : 3;
    const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), bpp);
    std::vector<uint8_t> output(input.size());
    EXPECT_EQ(processMulti(plugin, instance, input.data(), output.data(), int(c.width), int(c.height), bpp),
              FF_SUCCESS);
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}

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

Rendering expectSameFramesOnEveryCallPath(const LoadedPlugin& plugin, const RenderCase& c, int frames,
                                          const std::vector<uint8_t>& input) {
    const CallPath reference{FF_PROCESSFRAMEMULTI, false};
    const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                 {{FF_PROCESSFRAMECOPY, false}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 1}};
    const Rendering expected = renderOnFreshThread(plugin, c, reference, 8, frames, input);
    EXPECT_EQ(expected.results, std::vector<uint32_t>(size_t(frames) + 1, FF_SUCCESS));
    for (const auto& [path, threads] : variants) {
        SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ") << threads
                                        << " threads");
        const Rendering r = renderOnFreshThread(plugin, c, path, threads, frames, input);
        EXPECT_EQ(r.results, expected.results);
        for (size_t i = 0; i < r.frames.size() && i < expected.frames.size(); ++i)
            EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
    }
    return expected;
}
