/*
 * Wraps aligned_alloc with counters for tests: every request is counted, a countdown can fail one
 * chosen request, and live blocks go up on success and down in alignedFree. Overflow-checked size
 * products back the array allocator, and preferLargePages advises the kernel on the whole 2 MiB
 * pages inside a block.
 */
#include "platform/memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// -1 disables injection; a value n lets n more requests succeed, fails the next one, then leaves
// the countdown at -1.
static std::atomic<long> failureCountdown{-1};
static std::atomic<long> liveBlocks{0};
static std::atomic<long> requests{0};

static bool injectedFailure() {
    long remaining = failureCountdown.load(std::memory_order_relaxed);
    // Each concurrent request takes one step with compare-exchange, so only one of them sees 0.
    while (remaining >= 0) {
        if (failureCountdown.compare_exchange_weak(remaining, remaining - 1))
            return remaining == 0;
    }
    return false;
}

void* alignedAlloc(size_t bytes) {
    requests.fetch_add(1, std::memory_order_relaxed);
    if (injectedFailure())
        return nullptr;
    // An empty request still gets a block of its own, so that an empty frame
    // or table is told apart from a failed allocation.
    if (bytes == 0)
        bytes = 1;
    // Rounds up to a multiple of kBlockAlignment, as aligned_alloc requires; a wrap past the size
    // range shows as rounded < bytes.
    size_t rounded = (bytes + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    if (rounded < bytes)
        return nullptr;
    void* block = std::aligned_alloc(kBlockAlignment, rounded);
    if (block)
        liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* alignedAllocZeroed(size_t bytes) {
    void* block = alignedAlloc(bytes);
    if (block)
        std::memset(block, 0, bytes);
    return block;
}

void alignedFree(void* block) {
    if (!block)
        return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void preferLargePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // Only the large pages lying wholly between the rounded-up start and the rounded-down end are
    // advised.
    const uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    if (block && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

bool checkedSize(size_t a, size_t b, size_t* out) {
    return !__builtin_mul_overflow(a, b, out);
}

bool checkedSize(size_t a, size_t b, size_t c, size_t* out) {
    size_t ab;
    return checkedSize(a, b, &ab) && checkedSize(ab, c, out);
}

void* alignedAllocArray(size_t count, size_t each) {
    size_t bytes;
    return checkedSize(count, each, &bytes) ? alignedAlloc(bytes) : nullptr;
}

void setAllocationFailureAfter(long successes) {
    failureCountdown.store(successes < 0 ? -1 : successes);
}

long liveAllocationCount() {
    return liveBlocks.load();
}

long allocationRequestCount() {
    return requests.load();
}
