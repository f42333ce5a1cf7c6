// A small pool behind parallelFor. One job per call: the caller publishes it,
// wakes sleeping workers, and claims blocks through the job's counter like
// any worker. A worker that joins late finds nothing left and leaves; the
// caller waits only for workers that hold a block. After a job a worker
// watches briefly for the next one (a frame makes several calls in a row),
// then sleeps on a condition variable until a caller wakes it.
#include "platform/parallel_loop.h"

#include <omp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxThreads = 256;
// How long an idle worker keeps watching for the next job before it sleeps.
constexpr auto kWatchTime = std::chrono::microseconds(100);

struct Job {
    ParallelBlockFn run;
    void* context;
    int64_t count, blockSize, blockCount;
    std::atomic<int64_t> nextBlock{0};
    int helpersWanted;   // threads - 1
    int helpersJoined;   // under the pool's lock
    int helpersRunning;  // under the pool's lock
    Job* next;           // the pool's list of open jobs
};

std::atomic<bool> gScrambled{false};

// Block number for the n-th claim: a fixed permutation when scrambled.
int64_t blockForClaim(int64_t n, int64_t blockCount) {
    if (!gScrambled.load(std::memory_order_relaxed))
        return n;
    // Odd blocks backwards, then even blocks forwards: far from any order a
    // real schedule produces, and still a permutation.
    const int64_t odd = blockCount / 2;
    return n < odd ? 2 * (odd - n) - 1 : 2 * (n - odd);
}

// Claims and runs blocks until none are left.
void runBlocks(Job* job, int worker) {
    for (;;) {
        const int64_t n = job->nextBlock.fetch_add(1, std::memory_order_relaxed);
        if (n >= job->blockCount)
            return;
        const int64_t b = blockForClaim(n, job->blockCount);
        const int64_t begin = b * job->blockSize;
        const int64_t end = begin + job->blockSize < job->count ? begin + job->blockSize : job->count;
        job->run(job->context, begin, end, worker);
    }
}

thread_local bool tIsPoolWorker = false;

struct Pool {
    std::mutex lock;
    std::condition_variable wake;      // workers wait here for jobs
    std::condition_variable finished;  // callers wait here for their helpers
    Job* openJobs = nullptr;
    std::atomic<uint64_t> posted{0};   // jobs published so far, for watching workers
    std::vector<std::thread> workers;
    bool stopping = false;

    // A job that still wants helpers and has blocks left; under the lock.
    Job* jobWantingHelp() {
        for (Job* j = openJobs; j; j = j->next)
            if (j->helpersJoined < j->helpersWanted &&
                j->nextBlock.load(std::memory_order_relaxed) < j->blockCount)
                return j;
        return nullptr;
    }

    void workerLoop() {
        tIsPoolWorker = true;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            Job* job = jobWantingHelp();
            if (!job) {
                if (stopping)
                    return;
                // Watch for a moment without the lock, then sleep.
                const uint64_t seen = posted.load(std::memory_order_acquire);
                guard.unlock();
                const auto until = std::chrono::steady_clock::now() + kWatchTime;
                bool more = false;
                while (!(more = posted.load(std::memory_order_acquire) != seen) &&
                       std::chrono::steady_clock::now() < until)
                    __builtin_ia32_pause();
                guard.lock();
                if (!more && !jobWantingHelp() && !stopping)
                    wake.wait(guard);
                continue;
            }
            const int worker = ++job->helpersJoined;
            ++job->helpersRunning;
            guard.unlock();
            runBlocks(job, worker);
            guard.lock();
            if (--job->helpersRunning == 0)
                finished.notify_all();
        }
    }

    // Grows the pool to n workers; fewer when threads cannot be started.
    void ensureWorkers(size_t n) {
        while (workers.size() < n) {
            try {
                workers.emplace_back([this] { workerLoop(); });
            } catch (...) {
                return;
            }
        }
    }

    void runJob(Job* job) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ensureWorkers(size_t(job->helpersWanted));
            job->next = openJobs;
            openJobs = job;
            posted.fetch_add(1, std::memory_order_release);
        }
        wake.notify_all();
        runBlocks(job, 0);
        std::unique_lock<std::mutex> guard(lock);
        // Every block is claimed: no new helper may join; wait for those
        // still finishing theirs.
        for (Job** p = &openJobs; *p; p = &(*p)->next)
            if (*p == job) {
                *p = job->next;
                break;
            }
        finished.wait(guard, [job] { return job->helpersRunning == 0; });
    }

    ~Pool() {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            t.join();
    }
};

// Joined when the library is unloaded or the process exits.
Pool gPool;

}  // namespace

int parallelThreadCount() {
    // Where an OpenMP loop would not fork, neither does this one: inside a
    // host's own parallel region that uses up the allowed nesting, the host
    // has already spread its work over the cores, and more threads per call
    // would only fight its threads for them.
    if (omp_get_active_level() >= omp_get_max_active_levels())
        return 1;
    const int n = omp_get_max_threads();
    return n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
}

void runParallelBlocks(int64_t count, int64_t blockSize, int threads, ParallelBlockFn run, void* context) {
    if (count <= 0)
        return;
    if (blockSize < 1)
        blockSize = 1;
    const int64_t blockCount = (count - 1) / blockSize + 1;
    if (threads > kMaxThreads)
        threads = kMaxThreads;
    const int64_t helpers = threads - 1 < blockCount - 1 ? threads - 1 : blockCount - 1;
    Job job;
    job.run = run;
    job.context = context;
    job.count = count;
    job.blockSize = blockSize;
    job.blockCount = blockCount;
    job.helpersWanted = int(helpers);
    job.helpersJoined = 0;
    job.helpersRunning = 0;
    job.next = nullptr;
    // One thread, one block, or a call from inside a block: the calling thread alone.
    if (helpers < 1 || tIsPoolWorker) {
        runBlocks(&job, 0);
        return;
    }
    gPool.runJob(&job);
}

void setParallelScrambledOrderForTesting(bool scrambled) {
    gScrambled.store(scrambled, std::memory_order_relaxed);
}
