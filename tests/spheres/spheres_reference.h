// The effect's steps as the rules tell them, written plainly for the tests
// to compare with: a layer's circles stamped cell by cell on a whole canvas,
// a canvas carried through an offset grid cell by cell and pixel by pixel,
// and the three carried layers summed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "spheres/spheres_engine.h"

// Layer k's circles of `input` on a cleared w x h canvas: every cell in
// order, every passing corner's whole block, later blocks over earlier ones.
// The fourth byte stays 0.
inline std::vector<uint8_t> referenceCircles(const uint8_t* input, int w, int h, int bpp, int layer, int threshold,
                                             int gain) {
    std::vector<uint8_t> canvas(size_t(w) * size_t(h) * size_t(bpp));
    const int n = circleGridOf(layer);
    const int32_t* table = circleStampOf(layer);
    const int rows = h / n - 1, columns = w / n - 1;
    auto offsetOf = [&](int x, int y) { return (size_t(y) * size_t(w) + size_t(x)) * size_t(bpp); };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int cx[4] = {n * c, n * c + n, n * c + n, n * c}, cy[4] = {n * r, n * r, n * r + n, n * r + n};
            const int dirX[4] = {1, -1, -1, 1}, dirY[4] = {1, 1, -1, -1};
            const int hPartner[4] = {1, 0, 3, 2}, vPartner[4] = {3, 2, 1, 0};
            bool passes[4];
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p = input + offsetOf(cx[k], cy[k]);
                passes[k] = (p[0] + p[1] + p[2]) / 3 >= threshold;
            }
            for (int k = 0; k < 4; ++k) {
                if (!passes[k])
                    continue;
                const uint8_t* colour = input + offsetOf(cx[k], cy[k]);
                const int bw = passes[hPartner[k]] ? n / 2 : n, bh = passes[vPartner[k]] ? n / 2 : n;
                for (int i = 0; i < bh; ++i)
                    for (int j = 0; j < bw; ++j) {
                        const int v = std::min(255, (table[i * n + j] * gain) >> 8);
                        uint8_t* px = canvas.data() + offsetOf(cx[k] + dirX[k] * j, cy[k] + dirY[k] * i);
                        for (int b = 0; b < 3; ++b)
                            px[b] = uint8_t((colour[b] * v) >> 8);
                    }
            }
        }
    }
    return canvas;
}

// A w x h canvas carried through an offset grid: the frame in 32 x 32 cells
// whose corners are the grid's nodes moved by their offsets, edge points
// stepped row by row and positions pixel by pixel, each sample clamped to
// [1, side - 2]. Bytes 0 to 2 of each pixel are those of its sample.
inline std::vector<uint8_t> referenceCarriedLayer(const std::vector<uint8_t>& canvas, const WobbleNode* grid, int w,
                                                  int h, int bpp) {
    constexpr int64_t kPixel = 65536;
    std::vector<uint8_t> out(canvas.size());
    auto node = [&](int64_t row, int64_t column) { return grid[(row % 32) * 32 + column % 32]; };
    for (int64_t i = 0; i < (h >> 5) + 1; ++i) {
        for (int64_t c = 0; c < (w >> 5) + 1; ++c) {
            const WobbleNode t0 = node(i, c), t1 = node(i, c + 1), b0 = node(i + 1, c), b1 = node(i + 1, c + 1);
            int64_t lx = 32 * c * kPixel + t0.dx, ly = 32 * i * kPixel + t0.dy;
            int64_t rx = 32 * (c + 1) * kPixel + t1.dx, ry = 32 * i * kPixel + t1.dy;
            const int64_t dlx = (32 * c * kPixel + b0.dx - lx) >> 5, dly = (32 * (i + 1) * kPixel + b0.dy - ly) >> 5;
            const int64_t drx = (32 * (c + 1) * kPixel + b1.dx - rx) >> 5,
                          dry = (32 * (i + 1) * kPixel + b1.dy - ry) >> 5;
            for (int64_t t = 0; t < 32; ++t, lx += dlx, ly += dly, rx += drx, ry += dry) {
                const int64_t y = 32 * i + t;
                if (y >= h)
                    continue;
                const int64_t sxStep = (rx - lx) >> 5, syStep = (ry - ly) >> 5;
                int64_t qx = lx, qy = ly;
                for (int64_t u = 0; u < 32 && 32 * c + u < w; ++u, qx += sxStep, qy += syStep) {
                    int64_t sx = qx >> 16, sy = qy >> 16;
                    sx = std::min(std::max(sx, int64_t(1)), std::max(int64_t(w) - 2, int64_t(0)));
                    sy = std::min(std::max(sy, int64_t(1)), std::max(int64_t(h) - 2, int64_t(0)));
                    const uint8_t* src = canvas.data() + (sy * w + sx) * bpp;
                    uint8_t* dst = out.data() + (y * w + 32 * c + u) * bpp;
                    std::copy(src, src + 3, dst);
                }
            }
        }
    }
    return out;
}

// The three carried layers summed with saturation; the fourth byte of a
// 4-byte pixel is the input's.
inline std::vector<uint8_t> referenceSum(const std::vector<uint8_t> (&layers)[3], const uint8_t* input, int bpp) {
    std::vector<uint8_t> out(layers[0].size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = bpp == 4 && i % 4 == 3 ? input[i]
                                        : uint8_t(std::min(255, layers[0][i] + layers[1][i] + layers[2][i]));
    return out;
}
