/*
 * Converts between packed RGB frames of 3 or 4 bytes per pixel and planar YCbCr, using integer
 * BT.601 studio-range coefficients. frameToYuv420 and yuvToFrame choose a template instance by
 * bytes per pixel, treating any value other than 4 as 3. The reverse path also chooses by chroma
 * layout, so the inner loops run with constant strides and branches. Both directions hand rows out
 * through parallelFor, and each block writes only its own output rows.
 */
#include "tools/xolfx/yuv.h"

#include <algorithm>
#include <cstddef>

#include "platform/parallel_loop.h"

namespace {

// Rows per block of the parallel loop: big enough to pay for handing it out.
constexpr int64_t kRowsPerBlock = 16;

// Full range maps to studio range: white 255,255,255 gives (56100+128)>>8 = 219, plus 16 = 235,
// and black gives 16.
inline uint8_t lumaOf(int r, int g, int b) {
    return uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
// Grey has zero difference, so any grey gives 128. Pure blue gives (28560+128)>>8 = 112, plus 128
// = 240.
inline uint8_t blueDifference(int r, int g, int b) {
    return uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline uint8_t redDifference(int r, int g, int b) {
    return uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// The inverse matrix can overshoot 0 to 255 for colours outside the RGB range.
inline uint8_t clampByte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

template <int kBpp>
void rowToLuma(const uint8_t* row, int width, uint8_t* luma) {
    for (int x = 0; x < width; ++x)
        luma[x] = lumaOf(row[x * kBpp], row[x * kBpp + 1], row[x * kBpp + 2]);
}

template <int kBpp>
inline void blockToChroma(const uint8_t* top, const uint8_t* bottom, int left, int right, uint8_t* cb,
                          uint8_t* cr) {
    // The +2 rounds the four-pixel average; 10, 11, 11 and 11 give (43+2)>>2 = 11.
    const int r = (top[left] + top[right] + bottom[left] + bottom[right] + 2) >> 2;
    const int g = (top[left + 1] + top[right + 1] + bottom[left + 1] + bottom[right + 1] + 2) >> 2;
    const int b = (top[left + 2] + top[right + 2] + bottom[left + 2] + bottom[right + 2] + 2) >> 2;
    *cb = blueDifference(r, g, b);
    *cr = redDifference(r, g, b);
}

// One chroma row from luma rows top and bottom (the same row at an odd
// height's end). Repeating the edge pixel of an odd width or height gives the
// rounded average of the pixels that are there.
template <int kBpp>
void rowPairToChroma(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* cb, uint8_t* cr) {
    const int pairs = width / 2;
    for (int cx = 0; cx < pairs; ++cx)
        blockToChroma<kBpp>(top, bottom, 2 * cx * kBpp, (2 * cx + 1) * kBpp, cb + cx, cr + cx);
    if (width & 1)
        blockToChroma<kBpp>(top, bottom, (width - 1) * kBpp, (width - 1) * kBpp, cb + pairs, cr + pairs);
}

template <int kBpp>
void toYuv420(const uint8_t* frame, int width, int height, uint8_t* luma, uint8_t* cb, uint8_t* cr) {
    const size_t stride = size_t(width) * kBpp;
    const int cw = chromaSide(width);
    // Blocks are counted in chroma rows, and each chroma row covers two luma rows, so half of
    // kRowsPerBlock chroma rows covers 16 luma rows.
    parallelFor(chromaSide(height), kRowsPerBlock / 2, [&](int64_t begin, int64_t end) {
        for (int64_t cy = begin; cy < end; ++cy) {
            // At an odd height, the last chroma row has y1 equal to y0, and the single row serves
            // as both top and bottom.
            const int y0 = int(2 * cy), y1 = std::min(y0 + 1, height - 1);
            const uint8_t* top = frame + y0 * stride;
            const uint8_t* bottom = frame + y1 * stride;
            rowToLuma<kBpp>(top, width, luma + size_t(y0) * width);
            // Skips a second write of the same luma row in that case.
            if (y1 != y0)
                rowToLuma<kBpp>(bottom, width, luma + size_t(y1) * width);
            rowPairToChroma<kBpp>(top, bottom, width, cb + size_t(cy) * cw, cr + size_t(cy) * cw);
        }
    });
}

template <int kBpp>
inline void pixelToFrame(int luma, int d, int e, uint8_t* out) {
    // Luma 235 with no chroma gives (298*219+128)>>8 = 255, and luma 16 gives 0.
    const int c = 298 * (luma - 16);
    out[0] = clampByte((c + 409 * e + 128) >> 8);
    out[1] = clampByte((c - 100 * d - 208 * e + 128) >> 8);
    out[2] = clampByte((c + 516 * d + 128) >> 8);
    // A 4-byte frame gets an opaque alpha byte.
    if (kBpp == 4)
        out[3] = 255;
}

// One row; chroma samples cover kChromaStep pixels each, none for grey.
template <int kBpp, ChromaLayout kChroma>
void rowToFrame(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, uint8_t* out) {
    if (kChroma == ChromaLayout::Mono) {
        for (int x = 0; x < width; ++x)
            pixelToFrame<kBpp>(luma[x], 0, 0, out + x * kBpp);
    } else if (kChroma == ChromaLayout::C444) {
        for (int x = 0; x < width; ++x)
            pixelToFrame<kBpp>(luma[x], cb[x] - 128, cr[x] - 128, out + x * kBpp);
    } else {
        // In 4:2:0, each Cb and Cr sample serves two neighbouring pixels, and the last column of
        // an odd width has a sample of its own.
        const int pairs = width / 2;
        for (int cx = 0; cx < pairs; ++cx) {
            const int d = cb[cx] - 128, e = cr[cx] - 128;
            pixelToFrame<kBpp>(luma[2 * cx], d, e, out + 2 * cx * kBpp);
            pixelToFrame<kBpp>(luma[2 * cx + 1], d, e, out + (2 * cx + 1) * kBpp);
        }
        if (width & 1)
            pixelToFrame<kBpp>(luma[width - 1], cb[pairs] - 128, cr[pairs] - 128, out + (width - 1) * kBpp);
    }
}

template <int kBpp, ChromaLayout kChroma>
void toFrame(const YuvPlanes& p, uint8_t* frame) {
    // A shift of 1 makes luma rows 2k and 2k+1 share chroma row k; 4:4:4 and grey use one chroma
    // row per luma row.
    const int shift = kChroma == ChromaLayout::C420 ? 1 : 0;
    const size_t chromaWidth = shift ? size_t(chromaSide(p.width)) : size_t(p.width);
    parallelFor(p.height, kRowsPerBlock, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            const size_t chromaRow = size_t(y >> shift) * chromaWidth;
            rowToFrame<kBpp, kChroma>(p.luma + size_t(y) * p.width, p.cb + chromaRow, p.cr + chromaRow, p.width,
                                      frame + size_t(y) * p.width * kBpp);
        }
    });
}

template <int kBpp>
void toFrame(const YuvPlanes& p, uint8_t* frame) {
    switch (p.chroma) {
    case ChromaLayout::C420: toFrame<kBpp, ChromaLayout::C420>(p, frame); break;
    case ChromaLayout::C444: toFrame<kBpp, ChromaLayout::C444>(p, frame); break;
    // Every layout other than 4:2:0 and 4:4:4 is treated as grey.
    default: toFrame<kBpp, ChromaLayout::Mono>(p, frame); break;
    }
}

}  // namespace

void frameToYuv420(const uint8_t* frame, int bytesPerPixel, int width, int height, uint8_t* luma, uint8_t* cb,
                   uint8_t* cr) {
    // Any bytesPerPixel other than 4 is converted as 3.
    if (bytesPerPixel == 4)
        toYuv420<4>(frame, width, height, luma, cb, cr);
    else
        toYuv420<3>(frame, width, height, luma, cb, cr);
}

void yuvToFrame(const YuvPlanes& planes, uint8_t* frame, int bytesPerPixel) {
    if (bytesPerPixel == 4)
        toFrame<4>(planes, frame);
    else
        toFrame<3>(planes, frame);
}
