// Small steps shared by the warp effects.
#pragma once

#include <cstdint>

#include "host/host_interface.h"
#include "platform/error_report.h"

// The remainder of v by size in [0, size), for any v and size >= 1 (and
// |v| well below 2^62). Values at most one side out of range need no
// division. For values that are nearly always in range: the test is
// predicted and costs next to nothing.
inline int64_t wrapIntoSide(int64_t v, int64_t size) {
    if (uint64_t(v) < uint64_t(size)) [[likely]]
        return v;
    v += v < 0 ? size : 0;
    v -= v >= size ? size : 0;
    if (uint64_t(v) < uint64_t(size))
        return v;
    const int64_t r = v % size;
    return r < 0 ? r + size : r;
}

// One step of the wrap, without a branch, for values at most one side out
// of range and pushed out at random, where a branch would be mispredicted.
// A value further out stays out of range (callers check and finish with
// wrapIntoSide).
inline int32_t wrapOnceIntoSide(int32_t v, int32_t size) {
    v += size & (v >> 31);            // arithmetic shift: all ones when negative
    v -= size & ~((v - size) >> 31);  // all ones when v >= size
    return v;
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
