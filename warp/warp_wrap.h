// Wrapping a pixel coordinate into a frame side, shared by the warp effects.
#pragma once

#include <cstdint>

// The remainder of v by size in [0, size), for any v and size >= 1; the
// division is skipped for values already in range, the common case.
inline int64_t wrapIntoSide(int64_t v, int64_t size) {
    if (uint64_t(v) < uint64_t(size))
        return v;
    const int64_t r = v % size;
    return r < 0 ? r + size : r;
}
