// A host that renders from inside its own OpenMP parallel region, nesting
// off, has spread its work over the cores already: the plug-ins must then
// stay on the calling thread, as an OpenMP loop there would, start no
// threads of their own, and give the frames they give outside the region.
#include <omp.h>

#include <thread>

#include "tests/robustness/listed_plugins.h"
#include "tests/robustness/process_threads.h"
#include "tests/support/plugin_checks.h"

namespace {

class HostParallelRegion : public testing::TestWithParam<std::string> {};

// ctest runs each case in a process of its own, so the plug-in has started
// no worker before the region.
TEST_P(HostParallelRegion, RendersOnTheCallingThreadWithTheSameBytes) {
    const LoadedPlugin& plugin = listedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    const RenderCase c{321, 203, 2, 1, {}};
    const std::vector<std::vector<uint8_t>> inputs = differentTestFrames(c, 3);
    const CallPath paths[] = {{FF_PROCESSFRAME, false}, {FF_PROCESSFRAMECOPY, false}, {FF_PROCESSFRAMEMULTI, false}};
    for (const CallPath& path : paths) {
        SCOPED_TRACE(testing::Message() << "code " << path.code);
        Rendering inside;
        int threadsBefore = 0, threadsAfter = 0;
        std::thread host([&] {
            omp_set_max_active_levels(1);
#pragma omp parallel num_threads(2)
            {
                if (omp_get_thread_num() == 0) {
                    threadsBefore = processThreadCount();
                    inside = renderOnThisThread(plugin, c, path, 8, inputs);
                    threadsAfter = processThreadCount();
                }
            }
        });
        host.join();
        EXPECT_GT(threadsBefore, 0);
        EXPECT_EQ(threadsAfter, threadsBefore) << "the plug-in started threads inside the host's region";
        const Rendering outside = renderOnFreshThread(plugin, c, path, 8, inputs);
        EXPECT_EQ(inside.results, std::vector<uint32_t>(inputs.size() + 1, FF_SUCCESS));
        EXPECT_EQ(inside.results, outside.results);
        for (size_t i = 0; i < inside.frames.size() && i < outside.frames.size(); ++i)
            EXPECT_TRUE(inside.frames[i] == outside.frames[i]) << "frame " << i;
    }
}

XOL_FOR_EVERY_LISTED_PLUGIN(HostParallelRegion);

}  // namespace
