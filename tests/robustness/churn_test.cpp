// Every listed plug-in's instances created, run and destroyed over and over
// at several sizes, overlapping, with refused requests and failing frames
// among them. Nothing may stay behind: in the sanitizer build LeakSanitizer
// fails the run at exit on any block left unreachable, and the test checks
// that the heap returns to its size, which also catches blocks a library
// still points at.
#include <omp.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/robustness/listed_plugins.h"

#if defined(__SANITIZE_ADDRESS__)
#define XOL_HEAP_COUNTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XOL_HEAP_COUNTED 1
#endif
#endif
#ifdef XOL_HEAP_COUNTED
// The sanitizer runtime's count of bytes allocated and not freed (declared
// here: GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

class Churn : public testing::TestWithParam<std::string> {};

struct ChurnSize {
    uint32_t width, height, depth;
    bool mustAccept;  // sizes every effect handles; the others it may refuse
};
const ChurnSize kSizes[] = {
    {1, 1, 2, true}, {7, 5, 1, true}, {64, 48, 2, true}, {161, 97, 1, true}, {4097, 5, 2, false},
};
const float kValues[] = {0.1f, 0.9f, NAN, 2.0f, -1.0f, 0.5f, 0.0f, 1.0f};

// One round: every size once; every third instance outlives its round's
// next size, so instances overlap and die out of creation order.
void churnRound(const LoadedPlugin& plugin, int round) {
    std::vector<FFInstanceID> lingering;
    int made = 0;
    for (const ChurnSize& s : kSizes) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << s.width << "x" << s.height << " depth "
                                        << s.depth);
        FFInstanceID instance = instantiatePlugin(plugin, s.width, s.height, s.depth);
        if (!instance) {
            EXPECT_FALSE(s.mustAccept) << "refused";
            continue;
        }
        const uint32_t count = parameterCount(plugin);
        for (uint32_t i = 0; i < count; ++i)
            setParameter(plugin, instance, i, kValues[(i + round) % std::size(kValues)]);
        const int w = int(s.width), h = int(s.height), bpp = s.depth == 2 ? 4 : 3;
        std::vector<uint8_t> frame = makeTestFrame(w, h, bpp, uint32_t(round));
        std::vector<uint8_t> output(frame.size());
        EXPECT_EQ(processMulti(plugin, instance, frame.data(), output.data(), w, h, bpp), FF_SUCCESS);
        EXPECT_EQ(processCopy(plugin, instance, frame.data(), output.data()), FF_SUCCESS);
        EXPECT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
        // A failing frame on the way: a pixel size larger than the instance's.
        EXPECT_EQ(processMulti(plugin, instance, frame.data(), output.data(), w, h, bpp + 1), FF_FAIL);
        if (++made % 3 == 0) {
            lingering.push_back(instance);
            continue;
        }
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    }
    // Requests every plug-in refuses, with nothing kept.
    EXPECT_EQ(instantiatePlugin(plugin, 0x40000000u, 48, 2), nullptr);
    EXPECT_EQ(instantiatePlugin(plugin, 64, 48, 0), nullptr);
    EXPECT_EQ(instantiatePlugin(plugin, 0xFFFFFFFFu, 0xFFFFFFFFu, 2), nullptr);
    for (FFInstanceID instance : lingering)
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}

TEST_P(Churn, ManyInstancesLeaveNothingBehind) {
    const LoadedPlugin& plugin = listedPlugin(GetParam());
    ASSERT_NE(plugin.plugMain, nullptr);
    omp_set_num_threads(4);
    ReportCapture capture;
    startCapture(&capture);
    // The first round brings up what lives as long as the library (the
    // worker threads of the parallel loop).
    churnRound(plugin, 0);
#ifdef XOL_HEAP_COUNTED
    const size_t heapBefore = __sanitizer_get_current_allocated_bytes();
#endif
    for (int round = 1; round <= 24; ++round)
        churnRound(plugin, round);
#ifdef XOL_HEAP_COUNTED
    const size_t heapAfter = __sanitizer_get_current_allocated_bytes();
    EXPECT_LE(heapAfter, heapBefore + 4096) << "the heap grew by " << heapAfter - heapBefore << " bytes";
#endif
    finishCapture(&capture);
}

XOL_FOR_EVERY_LISTED_PLUGIN(Churn);

}  // namespace
