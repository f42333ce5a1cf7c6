// Tables shared by every instance: one build however many threads ask at
// once, a retry after a failed build, and release with the holder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/shared_table.h"

namespace {

// Counts every call to countedBuild across all threads; SetUp resets it so each test starts from
// zero.
std::atomic<int> builds{0};
std::atomic<int> failuresLeft{0};

void* countedBuild() {
    builds.fetch_add(1);
    // Long enough for the other threads to arrive while the build runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // While failuresLeft is positive, each build returns null and uses one up; with 2, the first
    // two calls fail and the third allocates.
    if (failuresLeft.load() > 0) {
        failuresLeft.fetch_sub(1);
        return nullptr;
    }
    // This 64-byte block is the only allocation a successful build makes, so the live count rises
    // by one.
    return alignedAlloc(64);
}

class SharedTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        builds = 0;
        failuresLeft = 0;
        // Later checks compare against this baseline rather than zero, since other allocations may
        // already be live.
        start = liveAllocationCount();
    }
    long start = 0;
};

TEST_F(SharedTableTest, ThreadsAskingAtOnceGetOneBuild) {
    {
        SharedTable table;
        std::vector<const void*> seen(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = sharedTable(&table, countedBuild); });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(builds.load(), 1);
        ASSERT_NE(seen[0], nullptr);
        for (const void* block : seen)
            EXPECT_EQ(block, seen[0]);
        EXPECT_EQ(sharedTable(&table, countedBuild), seen[0]);
        EXPECT_EQ(builds.load(), 1);
        EXPECT_EQ(liveAllocationCount(), start + 1);
    }
    // Once the table goes out of scope, the count returns to the baseline, so the table freed its
    // block.
    EXPECT_EQ(liveAllocationCount(), start);
}

TEST_F(SharedTableTest, AFailedBuildIsTriedAgainByTheNextCaller) {
    {
        SharedTable table;
        failuresLeft = 2;
        EXPECT_EQ(sharedTable(&table, countedBuild), nullptr);
        EXPECT_EQ(sharedTable(&table, countedBuild), nullptr);
        const void* block = sharedTable(&table, countedBuild);
        EXPECT_NE(block, nullptr);
        EXPECT_EQ(sharedTable(&table, countedBuild), block);
        // Three builds ran: two failed and one succeeded, and the fourth call reused the stored
        // block.
        EXPECT_EQ(builds.load(), 3);
    }
    EXPECT_EQ(liveAllocationCount(), start);
}

}  // namespace
