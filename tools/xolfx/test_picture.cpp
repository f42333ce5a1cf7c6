// The built-in test picture, drawn from its size alone so that it looks the
// same at any frame size.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/xolfx/image.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kBars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                         {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

Rgb hueAt(double t) {
    double h = t * 6.0;
    int sector = std::min(5, int(h));
    uint8_t rise = uint8_t(255.0 * (h - sector) + 0.5), fall = uint8_t(255 - rise);
    switch (sector) {
    case 0: return {255, rise, 0};
    case 1: return {fall, 255, 0};
    case 2: return {0, 255, rise};
    case 3: return {0, fall, 255};
    case 4: return {rise, 0, 255};
    default: return {255, 0, fall};
    }
}

// The bands: bars on top, ramps in the middle, fine detail at the bottom.
Rgb background(int x, int y, int width, int height) {
    const double u = (x + 0.5) / width, v = (y + 0.5) / height;
    if (v < 0.45)
        return kBars[std::min(7, int(u * 8))];
    if (v < 0.525)
        return hueAt(u);
    if (v < 0.6) {
        uint8_t grey = uint8_t(std::min(255.0, u * 256.0));
        return {grey, grey, grey};
    }
    const int top = int(0.6 * height);
    if (u < 0.5) {
        // Zone plate: rings whose frequency reaches one cycle per four pixels at the corners.
        double cx = width * 0.25, cy = (top + height) * 0.5;
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        double reach = std::hypot(cx, height - cy);
        uint8_t level = uint8_t(127.5 + 127.5 * std::cos(std::numbers::pi * (dx * dx + dy * dy) / (4.0 * reach)));
        return {level, level, uint8_t(255 - level / 2)};
    }
    const int square = std::max(2, height / 45);
    bool odd = ((x / square) + ((y - top) / square)) & 1;
    return odd ? Rgb{230, 40, 40} : Rgb{245, 245, 245};
}

// A grid and a circle over everything, drawn dark on light and light on dark.
bool onOverlay(int x, int y, int width, int height) {
    const int spacing = std::max(4, height / 9);
    const int thickness = std::max(1, height / 360);
    if ((x + spacing / 2) % spacing < thickness || (y + spacing / 2) % spacing < thickness)
        return true;
    double dx = x + 0.5 - width * 0.5, dy = y + 0.5 - height * 0.5;
    return std::fabs(std::hypot(dx, dy) - height * 0.4) < thickness;
}

}  // namespace

Image makeTestPicture(int width, int height) {
    Image image = makeImage(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c = background(x, y, width, height);
            if (onOverlay(x, y, width, height)) {
                uint8_t ink = (c.r * 3 + c.g * 6 + c.b) / 10 > 110 ? 0 : 255;
                c = {ink, ink, ink};
            }
            uint8_t* p = &image.rgb[(size_t(y) * width + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return image;
}
