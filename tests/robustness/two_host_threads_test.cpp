// Two instances of every listed plug-in, each rendered on its own host thread
// at the same time, give the frames each gives when rendered alone: the
// instances share nothing, and the shared parallel loop serves two callers.
#include <omp.h>

#include <latch>
#include <thread>
#include <vector>

#include "tests/robustness/listed_plugins.h"

namespace {

class TwoHostThreads : public testing::TestWithParam<std::string> {};

struct Job {
    uint32_t width, height, depth;
    uint32_t pictureSeed;
    bool ownParameters;  // else the defaults
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;
};

// On the calling thread: create, render through the three call paths in
// turn, destroy. The random generator is per thread, so on a fresh thread
// every run makes the same instance.
Rendering render(const LoadedPlugin& plugin, const Job& job) {
    omp_set_num_threads(4);
    Rendering out;
    FFInstanceID instance = instantiatePlugin(plugin, job.width, job.height, job.depth);
    if (!instance) {
        out.results.push_back(FF_FAIL);
        return out;
    }
    const uint32_t count = parameterCount(plugin);
    for (uint32_t i = 0; i < count && job.ownParameters; ++i)
        setParameter(plugin, instance, i, float((3 + 7 * i) % 10) / 10.0f);
    const int w = int(job.width), h = int(job.height), bpp = job.depth == 2 ? 4 : 3;
    const std::vector<uint8_t> input = makeTestFrame(w, h, bpp, job.pictureSeed);
    for (int i = 0; i < 9; ++i) {
        std::vector<uint8_t> frame = input;
        switch (i % 3) {
        case 0:
            out.results.push_back(processMulti(plugin, instance, input.data(), frame.data(), w, h, bpp));
            break;
        case 1:
            out.results.push_back(processCopy(plugin, instance, input.data(), frame.data()));
            break;
        default:
            out.results.push_back(processInPlace(plugin, instance, frame.data()));
            break;
        }
        out.frames.push_back(std::move(frame));
    }
    out.results.push_back(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance));
    return out;
}

Rendering renderAlone(const LoadedPlugin& plugin, const Job& job) {
    Rendering out;
    std::thread([&] { out = render(plugin, job); }).join();
    return out;
}

TEST_P(TwoHostThreads, FramesMatchEachInstanceRenderedAlone) {
    const LoadedPlugin& plugin = listedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    const Job large{160, 120, 2, 1, true};
    const Job pairs[][2] = {
        {large, {160, 120, 2, 2, true}},   // the same settings, another picture
        {large, {97, 61, 1, 3, false}},    // another size, pixel size and settings
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << "second instance " << pair[1].width << "x" << pair[1].height);
        const Rendering alone[2] = {renderAlone(plugin, pair[0]), renderAlone(plugin, pair[1])};
        for (const Rendering& r : alone)
            ASSERT_EQ(r.results, std::vector<uint32_t>(10, FF_SUCCESS));
        Rendering together[2];
        std::latch start(2);
        std::thread threads[2];
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread([&, t] {
                start.arrive_and_wait();
                together[t] = render(plugin, pair[t]);
            });
        for (std::thread& t : threads)
            t.join();
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(together[t].results, alone[t].results) << "instance " << t;
            for (size_t f = 0; f < alone[t].frames.size() && f < together[t].frames.size(); ++f)
                EXPECT_TRUE(together[t].frames[f] == alone[t].frames[f]) << "instance " << t << ", frame " << f;
        }
    }
}

XOL_FOR_EVERY_LISTED_PLUGIN(TwoHostThreads);

}  // namespace
