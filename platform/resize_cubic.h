// Catmull-Rom cubic resize (B = 0, C = 0.5) of 8-bit pixels with 3 or 4
// interleaved channels, all treated alike. Pixels beyond the source's edges
// repeat the nearest edge pixel. Destination pixel centres map to source
// x = (dx + 0.5) * srcWidth / dstWidth - 0.5 (the same for y); results are
// rounded to nearest and saturated to 0..255. Any pair of sizes, up or down,
// with four taps per axis (no widening of the kernel when shrinking).
//
// Writes exactly width * channels bytes in each destination row and nothing
// else. Work memory is a few rows, allocated and released within the call.
#pragma once

#include <cstdint>

struct ResizeSource {
    const uint8_t* pixels;
    int width;
    int height;
    int step;   // bytes from one row to the next, at least width * channels
};

struct ResizeTarget {
    uint8_t* pixels;
    int width;
    int height;
    int step;
};

inline constexpr int kResizeBadArgument = -1;
inline constexpr int kResizeNoMemory = -4;
inline constexpr int kResizeBadChannels = -6;

// Status 0; kResizeBadArgument for a null image, a side below 1 or a row step
// too small; kResizeBadChannels for channels other than 3 or 4 on images that
// are otherwise good; kResizeNoMemory when a work buffer cannot be allocated
// (nothing is then left allocated). The sizes are checked before the
// channels, so a caller can tell a refused size from a refused pixel format.
int resizeCubic(ResizeSource src, ResizeTarget dst, int channels);
