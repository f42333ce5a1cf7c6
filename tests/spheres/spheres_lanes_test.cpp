// The lanes of rings a frame's threads work in: an instance created where a
// loop runs on one thread gets lanes for more threads when a later frame may
// use them, gives the same bytes, and runs on no more threads than it has
// lanes for when they cannot be had.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <vector>

#include "platform/memory.h"
#include "spheres/spheres_bands.h"
#include "tests/spheres/spheres_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

constexpr int kWidth = 1283, kHeight = 721, kFrames = 4;

// Restores the calling thread's OpenMP thread count and the allocation hook.
struct ThreadsAndFailuresRestored {
    int threads = omp_get_max_threads();
    ~ThreadsAndFailuresRestored() {
        omp_set_num_threads(threads);
        setAllocationFailureAfter(-1);
    }
};

void setBrightLayers(SpheresInstance& s) {
    // Every node passes, so every ring row a tile makes holds stamped bytes.
    for (int k = 0; k < 3; ++k) {
        s.set(SpheresParam(kLimit1 + k), 0.0f);
        s.set(SpheresParam(kMultiply1 + k), 1.0f);
    }
}

// What an instance's creation reads besides its size: the calling thread's
// thread count, which decides its first lanes, and the generator, here put
// back to 1 so that every instance is the same.
void prepareCreation(int threads) {
    omp_set_num_threads(threads);
    setRandom15State(1);
}

// An instance with every layer bright, created as prepareCreation left it.
struct BrightInstance : SpheresInstance {
    BrightInstance() : SpheresInstance(kWidth, kHeight) {
        if (obj)
            setBrightLayers(*this);
    }
};

std::vector<uint8_t> inputOf(int frame) {
    return makeTestFrame(kWidth, kHeight, 4, uint32_t(31 + frame));
}

// kFrames frames of an instance created and rendered with 8 threads.
std::vector<std::vector<uint8_t>> referenceFrames() {
    prepareCreation(8);
    BrightInstance s;
    EXPECT_NE(s.obj, nullptr);
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kFrames; ++f)
        frames.push_back(s.frameOf(inputOf(f)));
    return frames;
}

// Whether a lane other than the first holds a byte the frames wrote: the
// lanes are filled with zeros when they are made.
bool laneBeyondTheFirstWritten(const SpheresObj* obj) {
    const size_t laneBytes = size_t(kLayerCount) * obj->ringBytes;
    const uint8_t* begin = obj->fRings + laneBytes;
    const uint8_t* end = obj->fRings + laneBytes * size_t(obj->ringLanes);
    return std::any_of(begin, end, [](uint8_t b) { return b != 0; });
}

// Every test restores the thread count and the allocation hook, and
// compares with the frames of an instance created and rendered with 8
// threads.
class SpheresLanes : public testing::Test {
protected:
    ThreadsAndFailuresRestored restored;
    const std::vector<std::vector<uint8_t>> expected = referenceFrames();
};

TEST_F(SpheresLanes, CreatedWithOneThreadRendersOnMoreLanesWithTheSameBytes) {
    prepareCreation(1);
    BrightInstance s;
    ASSERT_NE(s.obj, nullptr);
    EXPECT_EQ(s.obj->ringLanes, 1);
    omp_set_num_threads(8);
    bool split = false;
    for (int f = 0; f < kFrames; ++f) {
        EXPECT_TRUE(s.frameOf(inputOf(f)) == expected[size_t(f)]) << "frame " << f;
        EXPECT_EQ(s.obj->ringLanes, 8) << "frame " << f;
        split = split || laneBeyondTheFirstWritten(s.obj);
    }
    EXPECT_TRUE(split) << "every tile ran in the first lane";
}

// When the lanes cannot grow, the frame runs on the one lane there is. In
// the guarded case the lanes sit in a block of the test's with a marked run
// after them, which a thread working beyond the lanes would overwrite; in
// the other the block is the instance's own, and a sanitizer build reports
// such a write.
TEST_F(SpheresLanes, LanesThatCannotGrowLimitTheThreads) {
    for (bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded lanes" : "the instance's lanes");
        prepareCreation(1);
        BrightInstance s;
        ASSERT_NE(s.obj, nullptr);
        ASSERT_EQ(s.obj->ringLanes, 1);
        const size_t laneBytes = size_t(kLayerCount) * s.obj->ringBytes;
        constexpr uint8_t kMark = 0xA5;
        std::vector<uint8_t> guardedLanes(laneBytes * 8, kMark);
        uint8_t* const ownLanes = s.obj->fRings;
        if (guarded)
            s.obj->fRings = guardedLanes.data();
        omp_set_num_threads(8);
        for (int f = 0; f < kFrames; ++f) {
            // Only the first frame's growth fails; later frames of the same
            // thread count do not try again.
            setAllocationFailureAfter(f == 0 ? 0 : -1);
            const std::vector<uint8_t> output = s.frameOf(inputOf(f));
            setAllocationFailureAfter(-1);
            EXPECT_TRUE(output == expected[size_t(f)]) << "frame " << f;
            EXPECT_EQ(s.obj->ringLanes, 1) << "frame " << f;
        }
        if (guarded) {
            EXPECT_TRUE(std::all_of(guardedLanes.begin() + std::ptrdiff_t(laneBytes), guardedLanes.end(),
                                    [](uint8_t b) { return b == kMark; }))
                << "a thread wrote beyond the lanes the instance has";
            s.obj->fRings = ownLanes;
        }
        // A frame that may use more threads than the refused count tries again.
        omp_set_num_threads(9);
        EXPECT_FALSE(s.frameOf(inputOf(0)).empty());
        EXPECT_EQ(s.obj->ringLanes, 9);
    }
}

// An instance created with many threads keeps its lanes for frames on fewer.
TEST_F(SpheresLanes, FramesOnFewerThreadsKeepTheLanes) {
    prepareCreation(8);
    BrightInstance s;
    ASSERT_NE(s.obj, nullptr);
    const uint8_t* lanes = s.obj->fRings;
    for (int f = 0; f < kFrames; ++f) {
        omp_set_num_threads(f % 2 ? 8 : 2);
        EXPECT_TRUE(s.frameOf(inputOf(f)) == expected[size_t(f)]) << "frame " << f;
        EXPECT_EQ(s.obj->fRings, lanes) << "frame " << f;
        EXPECT_EQ(s.obj->ringLanes, 8) << "frame " << f;
    }
}

}  // namespace
