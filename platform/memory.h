// Aligned allocation for every block an instance owns. Allocation returns
// null on failure and never throws; sizes are checked for overflow.
#pragma once

#include <cstddef>

inline constexpr size_t kBlockAlignment = 64;

void* alignedAlloc(size_t bytes);          // null on failure; 0 bytes give a block too
void* alignedAllocZeroed(size_t bytes);    // the same, filled with zero bytes
void alignedFree(void* block);             // accepts null

// Asks for 2 MB pages in the whole 2 MB spans inside a large block, where
// the system offers them: a block written for the first time takes one page
// fault per 4 KB otherwise, which costs more than filling it. No byte changes.
void preferLargePages(void* block, size_t bytes);

// a * b (* c) into *out; false when the product does not fit a size_t.
bool checkedSize(size_t a, size_t b, size_t* out);
bool checkedSize(size_t a, size_t b, size_t c, size_t* out);

// Allocates count * each bytes, or null when the product overflows.
void* alignedAllocArray(size_t count, size_t each);

// Test hooks: make the allocation after the next `successes` ones fail (a
// negative value disables failures), count the blocks still allocated, and
// count every allocation asked for, failed ones included.
void setAllocationFailureAfter(long successes);
long liveAllocationCount();
long allocationRequestCount();
