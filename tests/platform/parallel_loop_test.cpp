// The shared parallel loop: every item once, worker numbers that never
// collide, no wait on a stalled thread's share, and calls from several host
// threads and from inside a block.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/parallel_loop.h"

namespace {

// Switches the loop's test-only scrambled order on or off and turns it off again on scope exit,
// including when an ASSERT returns early.
struct ScrambledOrder {
    explicit ScrambledOrder(bool on) { setParallelScrambledOrderForTesting(on); }
    ~ScrambledOrder() { setParallelScrambledOrderForTesting(false); }
};

TEST(ParallelLoop, EveryItemOnceInBlocksOfTheAskedSize) {
    struct Case {
        int64_t count, blockSize;
        int threads;
        bool scrambled;
    };
    // Edge cases: no items, fewer items than a block, a count equal to the block size and one past
    // it, a block size of 0, and a single thread, each with and without scrambled order.
    const Case cases[] = {{0, 4, 8, false},    {1, 4, 8, false},      {5, 1, 3, true},   {4096, 4096, 8, false},
                          {4097, 4096, 8, true}, {100000, 37, 8, false}, {100000, 37, 3, true}, {999, 1000, 2, true},
                          {64, 0, 4, false},   {1000, 7, 1, true}};
    for (const Case& c : cases) {
        const ScrambledOrder order(c.scrambled);
        // The counters are atomic because blocks run concurrently.
        std::vector<std::atomic<int>> visits(size_t(c.count));
        std::atomic<bool> badBlock{false};
        parallelForWithWorker(c.count, c.blockSize, c.threads, [&](int64_t begin, int64_t end, int worker) {
            // A block size below 1 is checked as 1, so with {64, 0, 4} every block must hold
            // exactly one item.
            const int64_t size = c.blockSize < 1 ? 1 : c.blockSize;
            // Each block must start on a multiple of the block size, be non-empty, hold at most
            // one block of items and carry a worker number in [0, threads).
            if (begin % size != 0 || end - begin > size || end <= begin || worker < 0 || worker >= c.threads)
                badBlock = true;
            for (int64_t i = begin; i < end; ++i)
                visits[size_t(i)].fetch_add(1);
        });
        EXPECT_FALSE(badBlock) << c.count << "/" << c.blockSize;
        for (int64_t i = 0; i < c.count; ++i)
            ASSERT_EQ(visits[size_t(i)].load(), 1) << "item " << i << " of " << c.count << "/" << c.blockSize;
    }
}

TEST(ParallelLoop, NoTwoRunningBlocksShareAWorkerNumber) {
    constexpr int kThreads = 8;
    // Counts the running blocks under each worker number. A nonzero value on entry means two
    // running blocks share that number.
    std::atomic<int> busy[kThreads] = {};
    std::atomic<bool> collided{false};
    // Twenty rounds of 20000 / 16 = 1250 blocks give overlaps many chances to happen.
    for (int round = 0; round < 20; ++round) {
        parallelForWithWorker(20000, 16, kThreads, [&](int64_t, int64_t, int worker) {
            if (busy[worker].fetch_add(1) != 0)
                collided = true;
            // The volatile counter keeps each block busy long enough for blocks to overlap, and
            // keeps the spin from being optimised away.
            for (volatile int spin = 0; spin < 200;)
                spin = spin + 1;
            busy[worker].fetch_sub(1);
        });
    }
    EXPECT_FALSE(collided);
}

TEST(ParallelLoop, OneThreadRunsOnTheCallingThreadInOrder) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int64_t> begins;
    bool elsewhere = false;
    // With one thread every block must run on the caller in ascending order: 100 items in blocks
    // of 10 give begins 0, 10, ..., 90.
    parallelForWithWorker(100, 10, 1, [&](int64_t begin, int64_t, int) {
        elsewhere |= std::this_thread::get_id() != caller;
        begins.push_back(begin);
    });
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(begins, (std::vector<int64_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

// The first block stands for a thread that has lost its core: it waits until
// every other block is done. A loop that gave each thread a fixed share would
// leave the stalled thread's remaining blocks undone, and the wait would run
// out; here the other thread takes them over.
TEST(ParallelLoop, OtherThreadsTakeOverTheBlocksOfAStalledOne) {
    constexpr int64_t kBlocks = 16;
    std::mutex m;
    std::condition_variable othersDone;
    int64_t done = 0;
    bool timedOut = false;
    // Sixteen one-item blocks on two threads. Block 0 holds its thread for up to 10 seconds until
    // the 15 others are counted.
    parallelForWithWorker(kBlocks, 1, 2, [&](int64_t begin, int64_t, int) {
        std::unique_lock<std::mutex> guard(m);
        if (begin == 0) {
            // wait_for releases the mutex while waiting, so the other blocks can take it and count
            // themselves.
            timedOut = !othersDone.wait_for(guard, std::chrono::seconds(10), [&] { return done == kBlocks - 1; });
        } else {
            ++done;
            othersDone.notify_all();
        }
    });
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(done, kBlocks - 1);
}

TEST(ParallelLoop, HostThreadsAndNestedCallsEachGetTheirWholeLoop) {
    constexpr int kHostThreads = 4;
    constexpr int64_t kCount = 5000;
    // Each host thread writes only its own row, so rows need no locking.
    std::vector<std::vector<int>> sums(kHostThreads, std::vector<int>(kCount, 0));
    std::vector<std::thread> hosts;
    for (int h = 0; h < kHostThreads; ++h) {
        hosts.emplace_back([&, h] {
            for (int round = 0; round < 50; ++round) {
                // Fifty outer blocks each run an inner loop of 100 items at index outer * 100 + i.
                // That covers 0..4999 once per round, so after 50 rounds every counter must read
                // 50.
                parallelForWithWorker(kCount / 100, 1, 4, [&](int64_t begin, int64_t end, int) {
                    for (int64_t outer = begin; outer < end; ++outer)
                        parallelForWithWorker(100, 10, 4, [&](int64_t b, int64_t e, int) {
                            for (int64_t i = b; i < e; ++i)
                                ++sums[size_t(h)][size_t(outer * 100 + i)];
                        });
                });
            }
        });
    }
    // All host threads must finish before the counts are read.
    for (std::thread& t : hosts)
        t.join();
    for (int h = 0; h < kHostThreads; ++h)
        for (int64_t i = 0; i < kCount; ++i)
            ASSERT_EQ(sums[size_t(h)][size_t(i)], 50) << "host " << h << " item " << i;
}

}  // namespace
