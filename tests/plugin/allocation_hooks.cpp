// The allocator's test hooks, exported by the test-only plug-ins so that
// tests can make an allocation inside plugMain fail and count the blocks.
#include "platform/memory.h"

extern "C" __attribute__((visibility("default"))) void xolTestFailAllocationAfter(long successes) {
    setAllocationFailureAfter(successes);
}

extern "C" __attribute__((visibility("default"))) long xolTestLiveAllocations() {
    return liveAllocationCount();
}

extern "C" __attribute__((visibility("default"))) long xolTestAllocationRequests() {
    return allocationRequestCount();
}
