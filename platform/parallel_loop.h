// The one parallel loop every effect splits its frame-sized and table-sized
// work through. Items are handed out in blocks through a shared counter, so
// a thread that has lost its core to one of the host's threads holds up only
// the block it has started; the calling thread takes part and never waits for
// a worker that has not begun. Workers sleep between calls instead of
// spinning. The thread count follows OMP_NUM_THREADS (the calling thread's
// OpenMP setting); 1 runs everything on the calling thread, and so does a
// call from inside a host's OpenMP region where an OpenMP loop would not fork.
//
// Results must not depend on which thread runs a block or in which order the
// blocks run: work on [begin, end) may only write what those items own.
#pragma once

#include <cstdint>

// Threads a loop started now from this thread would use, the caller included.
int parallelThreadCount();

// The untyped core: run(context, begin, end, worker) for every block, worker
// in [0, threads) distinct among blocks running at once (0 is the caller).
using ParallelBlockFn = void (*)(void* context, int64_t begin, int64_t end, int worker);
void runParallelBlocks(int64_t count, int64_t blockSize, int threads, ParallelBlockFn run, void* context);

// work(begin, end) over [0, count) in blocks of blockSize items.
template <typename Work>
void parallelFor(int64_t count, int64_t blockSize, const Work& work) {
    runParallelBlocks(count, blockSize, parallelThreadCount(),
                      [](void* c, int64_t begin, int64_t end, int) { (*static_cast<const Work*>(c))(begin, end); },
                      const_cast<Work*>(&work));
}

// work(begin, end, worker) with worker in [0, threads): for loops that need
// scratch memory per running thread. threads must be at least 1; pass the
// parallelThreadCount() the scratch was sized for.
template <typename Work>
void parallelForWithWorker(int64_t count, int64_t blockSize, int threads, const Work& work) {
    runParallelBlocks(count, blockSize, threads,
                      [](void* c, int64_t begin, int64_t end, int worker) {
                          (*static_cast<const Work*>(c))(begin, end, worker);
                      },
                      const_cast<Work*>(&work));
}

// Tests only: hand blocks out in a scrambled order (a fixed permutation of
// the blocks), to show that results do not depend on it. Off by default.
void setParallelScrambledOrderForTesting(bool scrambled);
