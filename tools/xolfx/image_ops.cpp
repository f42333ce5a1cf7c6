/*
 * Builds, scales, combines and converts 8-bit RGB pictures stored as rows of width * 3 bytes.
 * makeImage allocates a zeroed buffer, and the other routines index it as (y * width + x) * 3 +
 * channel. resizeImage and halfSize return new pictures; pasteImage and fillImage change one in
 * place. imageToFrame and frameToImage copy between this layout and frames of 3 or 4 bytes per
 * pixel.
 */
#include <algorithm>
#include <cstring>

#include "tools/xolfx/image.h"

Image makeImage(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.assign(size_t(width) * height * 3, 0);
    return image;
}

Image resizeImage(const Image& image, int width, int height) {
    if (image.width == width && image.height == height)
        return image;
    Image out = makeImage(width, height);
    const float scaleX = float(image.width) / width;
    const float scaleY = float(image.height) / height;
    for (int y = 0; y < height; ++y) {
        // Pixel centres are mapped, not corners. Scaling 4 rows to 2 gives a scaleY of 2, so
        // output row 0 samples at 0.5 and row 1 at 2.5; clamping keeps the edge rows inside the
        // source.
        float sy = std::clamp((y + 0.5f) * scaleY - 0.5f, 0.0f, float(image.height - 1));
        int y0 = int(sy);
        // At the last row the clamp makes fy 0, so holding y1 there makes that row blend with
        // itself instead of reading past the end.
        int y1 = std::min(y0 + 1, image.height - 1);
        float fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            float sx = std::clamp((x + 0.5f) * scaleX - 0.5f, 0.0f, float(image.width - 1));
            int x0 = int(sx);
            int x1 = std::min(x0 + 1, image.width - 1);
            float fx = sx - x0;
            const uint8_t* p00 = &image.rgb[(size_t(y0) * image.width + x0) * 3];
            const uint8_t* p01 = &image.rgb[(size_t(y0) * image.width + x1) * 3];
            const uint8_t* p10 = &image.rgb[(size_t(y1) * image.width + x0) * 3];
            const uint8_t* p11 = &image.rgb[(size_t(y1) * image.width + x1) * 3];
            uint8_t* d = &out.rgb[(size_t(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                float top = p00[c] + (p01[c] - p00[c]) * fx;
                float bottom = p10[c] + (p11[c] - p10[c]) * fx;
                // The blend stays within 0 to 255, and adding 0.5 before truncation rounds to the
                // nearest value.
                d[c] = uint8_t(top + (bottom - top) * fy + 0.5f);
            }
        }
    }
    return out;
}

Image halfSize(const Image& image) {
    // Odd sizes drop the last row or column, so 5x3 becomes 2x1; a side of 1 stays 1.
    Image out = makeImage(std::max(1, image.width / 2), std::max(1, image.height / 2));
    for (int y = 0; y < out.height; ++y) {
        // The min keeps y1 in range when the source has one row, which is then averaged with
        // itself.
        int y0 = std::min(2 * y, image.height - 1), y1 = std::min(2 * y + 1, image.height - 1);
        for (int x = 0; x < out.width; ++x) {
            int x0 = std::min(2 * x, image.width - 1), x1 = std::min(2 * x + 1, image.width - 1);
            for (int c = 0; c < 3; ++c) {
                int sum = image.rgb[(size_t(y0) * image.width + x0) * 3 + c] +
                          image.rgb[(size_t(y0) * image.width + x1) * 3 + c] +
                          image.rgb[(size_t(y1) * image.width + x0) * 3 + c] +
                          image.rgb[(size_t(y1) * image.width + x1) * 3 + c];
                // Adding 2 rounds the average of four to the nearest value: a sum of 6 gives 2.
                out.rgb[(size_t(y) * out.width + x) * 3 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

void pasteImage(Image* dest, const Image& image, int x, int y) {
    // Columns are clipped once here and rows in the loop below; a picture lying entirely left or
    // right of dest copies nothing.
    const int left = std::max(0, x), right = std::min(dest->width, x + image.width);
    if (left >= right)
        return;
    for (int row = std::max(0, y); row < std::min(dest->height, y + image.height); ++row)
        std::memcpy(&dest->rgb[(size_t(row) * dest->width + left) * 3],
                    &image.rgb[(size_t(row - y) * image.width + (left - x)) * 3], size_t(right - left) * 3);
}

void fillImage(Image* image, uint8_t r, uint8_t g, uint8_t b) {
    for (size_t i = 0; i < image->rgb.size(); i += 3) {
        image->rgb[i] = r;
        image->rgb[i + 1] = g;
        image->rgb[i + 2] = b;
    }
}

void imageToFrame(const Image& image, int bytesPerPixel, uint8_t* frame) {
    const size_t pixels = size_t(image.width) * image.height;
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(frame + i * bytesPerPixel, &image.rgb[i * 3], 3);
        // The stride between pixels is bytesPerPixel; with 4, the extra byte is set to 255.
        if (bytesPerPixel == 4)
            frame[i * 4 + 3] = 255;
    }
}

void frameToImage(const uint8_t* frame, int width, int height, int bytesPerPixel, Image* image) {
    // A destination of another size is replaced, while one of the right size is reused without
    // reallocating.
    if (image->width != width || image->height != height)
        *image = makeImage(width, height);
    const size_t pixels = size_t(width) * height;
    for (size_t i = 0; i < pixels; ++i)
        std::memcpy(&image->rgb[i * 3], frame + i * bytesPerPixel, 3);
}
