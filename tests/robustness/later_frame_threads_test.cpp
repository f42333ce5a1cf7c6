// An instance created where a loop would run on one thread (inside a host's
// own OpenMP region with the nesting used up, or after
// omp_set_num_threads(1)) is not held to one thread: its later frames from a
// thread allowed 8 start the workers they need, and give the bytes of an
// instance created outside.
#include <omp.h>

#include <thread>

#include "tests/robustness/listed_plugins.h"
#include "tests/robustness/process_threads.h"
#include "tests/support/plugin_checks.h"

namespace {

class LaterFrameThreads : public testing::TestWithParam<std::string> {};

enum class Creation { kOutside, kInsideAHostRegion, kWithOneThread };

const RenderCase kCase{640, 480, 2, 1, {}};

// Created on a thread of its own, whose random generator starts at 1.
FFInstanceID createOnHostThread(const LoadedPlugin& plugin, Creation how) {
    FFInstanceID instance = nullptr;
    std::thread host([&] {
        auto create = [&] { instance = instantiatePlugin(plugin, kCase.width, kCase.height, kCase.depth); };
        if (how == Creation::kInsideAHostRegion) {
            omp_set_max_active_levels(1);
#pragma omp parallel num_threads(2)
            {
                if (omp_get_thread_num() == 0)
                    create();
            }
        } else {
            omp_set_num_threads(how == Creation::kWithOneThread ? 1 : 8);
            create();
        }
    });
    host.join();
    return instance;
}

// One frame of each input through code 16 on a fresh thread allowed 8
// threads; then the instance is destroyed.
Rendering renderWithEightThreads(const LoadedPlugin& plugin, FFInstanceID instance,
                                 const std::vector<std::vector<uint8_t>>& inputs) {
    Rendering out;
    std::thread([&] {
        omp_set_num_threads(8);
        for (const std::vector<uint8_t>& input : inputs) {
            std::vector<uint8_t> output(input.size());
            out.results.push_back(processMulti(plugin, instance, input.data(), output.data(), int(kCase.width),
                                               int(kCase.height), 4));
            out.frames.push_back(std::move(output));
        }
    }).join();
    out.results.push_back(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance));
    return out;
}

// The pool's workers start with the first frame that runs on more than one
// thread, so the growth of the process's threads shows it; ctest runs each
// case in a process of its own, where no worker has started before.
void expectLaterFramesOnManyThreads(const LoadedPlugin& plugin, Creation how) {
    if (processThreadCount() != 1)
        GTEST_SKIP() << "needs a process of its own, as ctest runs each case";
    const std::vector<std::vector<uint8_t>> inputs = differentTestFrames(kCase, 3);
    FFInstanceID instance = createOnHostThread(plugin, how);
    ASSERT_NE(instance, nullptr);
    const int threadsBefore = processThreadCount();
    const Rendering created = renderWithEightThreads(plugin, instance, inputs);
    const int threadsAfter = processThreadCount();
    EXPECT_GT(threadsAfter, threadsBefore) << "the frames ran on the calling thread alone";
    FFInstanceID outsideInstance = createOnHostThread(plugin, Creation::kOutside);
    ASSERT_NE(outsideInstance, nullptr);
    const Rendering outside = renderWithEightThreads(plugin, outsideInstance, inputs);
    EXPECT_EQ(created.results, std::vector<uint32_t>(inputs.size() + 1, FF_SUCCESS));
    EXPECT_EQ(created.results, outside.results);
    for (size_t i = 0; i < created.frames.size() && i < outside.frames.size(); ++i)
        EXPECT_TRUE(created.frames[i] == outside.frames[i]) << "frame " << i;
}

TEST_P(LaterFrameThreads, CreatedInsideAHostRegion) {
    const LoadedPlugin& plugin = listedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    expectLaterFramesOnManyThreads(plugin, Creation::kInsideAHostRegion);
}

TEST_P(LaterFrameThreads, CreatedWithOneThread) {
    const LoadedPlugin& plugin = listedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    expectLaterFramesOnManyThreads(plugin, Creation::kWithOneThread);
}

XOL_FOR_EVERY_LISTED_PLUGIN(LaterFrameThreads);

}  // namespace
