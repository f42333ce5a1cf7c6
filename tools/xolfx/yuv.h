// Colour conversions between frames of R, G, B (and a fourth byte) and the
// planes of YUV video, BT.601 studio range in 8-bit fixed point. Each runs in
// blocks of rows over the shared parallel loop; the bytes do not depend on
// the thread count.
#pragma once

#include <cstdint>

enum class ChromaLayout { C420, C444, Mono };

// Planes of one YUV frame; cb and cr are unused for Mono.
struct YuvPlanes {
    const uint8_t* luma;
    const uint8_t* cb;
    const uint8_t* cr;
    int width;
    int height;
    ChromaLayout chroma;
};

// Chroma planes of 4:2:0 are half the size, rounded up.
inline int chromaSide(int lumaSide) {
    return (lumaSide + 1) / 2;
}

// A frame of bytesPerPixel 3 or 4 into 4:2:0 planes; each chroma sample is
// taken from the average colour of its 2x2 block (centred siting).
void frameToYuv420(const uint8_t* frame, int bytesPerPixel, int width, int height, uint8_t* luma, uint8_t* cb,
                   uint8_t* cr);
// Planes into a frame of bytesPerPixel 3 or 4 (the fourth byte 255); each
// pixel takes the chroma sample of the block it lies in.
void yuvToFrame(const YuvPlanes& planes, uint8_t* frame, int bytesPerPixel);
