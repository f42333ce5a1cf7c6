#include "platform/frame_bytes.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/parallel_loop.h"

// Blocks large enough that handing one out costs nothing beside moving it,
// small enough that a 1920x1080 frame gives every thread several.
static constexpr int64_t kBlockBytes = int64_t(1) << 17;

void copyFrameBytes(uint8_t* to, const uint8_t* from, size_t bytes) {
    parallelFor(int64_t(bytes), kBlockBytes, [&](int64_t begin, int64_t end) {
        std::memcpy(to + begin, from + begin, size_t(end - begin));
    });
}

void fillFrameBytes(uint8_t* to, uint8_t value, size_t bytes) {
    parallelFor(int64_t(bytes), kBlockBytes, [&](int64_t begin, int64_t end) {
        std::memset(to + begin, value, size_t(end - begin));
    });
}

uint8_t* allocateZeroedFrameBytes(size_t bytes) {
    auto* block = static_cast<uint8_t*>(alignedAlloc(bytes));
    if (block) {
        preferLargePages(block, bytes);
        fillFrameBytes(block, 0, bytes);
    }
    return block;
}
