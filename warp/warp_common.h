// Small steps shared by the warp effects.
#pragma once

#include <cstdint>

#include "host/host_interface.h"
#include "platform/error_report.h"

// The remainder of v by size in [0, size), for any v and size >= 1. Values
// at most one side out of range, the common case, need no division.
inline int64_t wrapIntoSide(int64_t v, int64_t size) {
    if (uint64_t(v) < uint64_t(size))
        return v;
    if (v < 0 && v >= -size)
        return v + size;
    if (v >= size && v - size < size)
        return v - size;
    const int64_t r = v % size;
    return r < 0 ? r + size : r;
}

// Whether two frames of `bytes` bytes share any byte.
inline bool framesOverlap(const uint8_t* a, const uint8_t* b, uint64_t bytes) {
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bytes && pb < pa + bytes;
}

// The common checks of a frame, then the pixel size: only 3- and 4-byte
// pixels have an effect picture, and a smaller pixel size would deliver a
// frame nothing was rendered into. False after an error report.
inline bool prepareWarpFrame(PlugObj* obj, MultiFrameData* pFrameData, FrameJob* frame) {
    if (!prepareFrameData(obj, pFrameData, frame))
        return false;
    if (frame->bytesPerPixel != 3 && frame->bytesPerPixel != 4) {
        reportError("Xol_Multi", "Error: No valid input data present");
        return false;
    }
    return true;
}
