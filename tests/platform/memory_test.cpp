// The allocator every instance block comes from: alignment, zeroing, size
// checks, and the hooks that count blocks and inject failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/memory.h"

namespace {

// The largest size_t, used for sizes that no allocation can satisfy.
constexpr size_t kMax = std::numeric_limits<size_t>::max();

class Memory : public ::testing::Test {
protected:
    // Records the live block count. TearDown disarms any injected failure and fails the test if a
    // block it allocated was not freed.
    void SetUp() override { start = liveAllocationCount(); }
    void TearDown() override {
        setAllocationFailureAfter(-1);
        EXPECT_EQ(liveAllocationCount(), start);
    }
    long start = 0;
};

TEST_F(Memory, BlocksAreAlignedWritableAndCounted) {
    // Zero, one, and sizes on either side of 64 bytes.
    for (size_t bytes : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
        auto* block = static_cast<uint8_t*>(alignedAlloc(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kBlockAlignment, 0u) << bytes;
        std::memset(block, 0xAB, bytes);
        EXPECT_EQ(liveAllocationCount(), start + 1);
        alignedFree(block);
        EXPECT_EQ(liveAllocationCount(), start);
    }
    // Freeing null leaves the count unchanged.
    alignedFree(nullptr);
    EXPECT_EQ(liveAllocationCount(), start);
}

TEST_F(Memory, ZeroedBlocksHoldOnlyZeroBytes) {
    // A freed block of garbage first, so that a reused block would show it.
    void* garbage = alignedAlloc(300);
    ASSERT_NE(garbage, nullptr);
    std::memset(garbage, 0xFF, 300);
    alignedFree(garbage);
    auto* block = static_cast<uint8_t*>(alignedAllocZeroed(300));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(block[i], 0) << i;
    alignedFree(block);
}

// An empty block is a block: a frame of width or height 0 must not look like
// a failed allocation.
TEST_F(Memory, EmptyRequestsGetBlocksOfTheirOwn) {
    void* a = alignedAlloc(0);
    void* b = alignedAllocZeroed(0);
    void* c = alignedAllocArray(0, 16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // Empty requests get distinct non-null blocks, each counted as live.
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(liveAllocationCount(), start + 3);
    alignedFree(a);
    alignedFree(b);
    alignedFree(c);
    // Injected failures apply to empty requests too. With n = 0, the very next allocation fails,
    // so nothing needs freeing.
    setAllocationFailureAfter(0);
    EXPECT_EQ(alignedAlloc(0), nullptr);
}

TEST_F(Memory, ImpossibleSizesGiveNull) {
    EXPECT_EQ(alignedAlloc(kMax), nullptr);
    // Adding the alignment overhead to this size would wrap around size_t, so the request must
    // fail.
    EXPECT_EQ(alignedAlloc(kMax - kBlockAlignment + 2), nullptr);
    // Element count times element size overflows in either argument order.
    EXPECT_EQ(alignedAllocArray(kMax / 2 + 1, 2), nullptr);
    EXPECT_EQ(alignedAllocArray(2, kMax / 2 + 1), nullptr);
    void* small = alignedAllocArray(3, 5);
    EXPECT_NE(small, nullptr);
    alignedFree(small);
}

TEST_F(Memory, CheckedSizeSpotsOverflow) {
    struct Case {
        size_t a, b, c;
        bool fits;
    };
    // Worked cases: a zero factor fits even next to kMax; kMax / 2 * 2 is kMax - 1 and fits; one
    // more element overflows. Two factors of 2 to the power of half the bits multiply to 2 to the
    // power of all the bits, one past the range. 65536 * 65536 = 2^32 fits only where size_t is
    // wider than 32 bits.
    const Case cases[] = {
        {0, kMax, kMax, true},        {kMax, 1, 1, true},        {kMax / 2, 2, 1, true},
        {kMax / 2 + 1, 2, 1, false},  {kMax / 4 + 1, 2, 2, false}, {size_t(1) << (4 * sizeof(size_t)), size_t(1) << (4 * sizeof(size_t)), 1, false},
        {65536, 65536, 1, sizeof(size_t) > 4},
    };
    for (const Case& c : cases) {
        size_t out = 12345;
        EXPECT_EQ(checkedSize(c.a, c.b, c.c, &out), c.fits) << c.a << " " << c.b << " " << c.c;
        if (c.fits) {
            EXPECT_EQ(out, c.a * c.b * c.c);
        }
        // With a third factor of 1, the two-factor overload must give the same answer.
        if (c.c == 1) {
            size_t two = 0;
            EXPECT_EQ(checkedSize(c.a, c.b, &two), c.fits);
        }
    }
}

// The allocation after the next n successes fails, once; a negative n
// turns failures off.
TEST_F(Memory, InjectedFailureHitsOneAllocation) {
    // With n = 2, the first two allocations succeed and the third fails, whichever function makes
    // it. The fourth succeeds again because the failure fires once, so three blocks are live.
    setAllocationFailureAfter(2);
    void* first = alignedAlloc(8);
    void* second = alignedAllocZeroed(8);
    void* third = alignedAllocArray(2, 4);
    void* fourth = alignedAlloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    EXPECT_EQ(liveAllocationCount(), start + 3);
    for (void* p : {first, second, fourth})
        alignedFree(p);

    // Arming and then disarming with -1 cancels the pending failure, so the next allocation
    // succeeds.
    setAllocationFailureAfter(0);
    setAllocationFailureAfter(-1);
    void* unaffected = alignedAlloc(8);
    EXPECT_NE(unaffected, nullptr);
    alignedFree(unaffected);
}

}  // namespace
