// The lens profile: a raised cosine over a circle of radius side / 2 centred
// on entry (side / 2, side / 2). The large table uses a quarter period over
// the radius, so it ends at half height and steps to 0 outside the circle.
#include "warp/lens/lens_profile.h"

#include <algorithm>
#include <cmath>

#include "platform/memory.h"
#include "platform/parallel_loop.h"

LensProfileShape lensProfileShape(const VideoInfoStruct& videoInfo) {
    const int32_t larger = std::max(int32_t(videoInfo.frameWidth), int32_t(videoInfo.frameHeight));
    return larger <= 4096 ? LensProfileShape{2048, 12, 2048.0f} : LensProfileShape{4096, 11, 4096.0f};
}

// The sum is rounded to single precision before it is truncated.
static int32_t profileEntry(int64_t d2, double amplitude, double period) {
    const double pi = 3.14159265358979323846;
    const double value = amplitude * std::cos(std::sqrt(double(d2)) * pi / period) + amplitude;
    return int32_t(float(value));
}

int32_t* buildLensProfile(const LensProfileShape& shape) {
    const int64_t side = shape.side, radius = side / 2;
    auto* table = static_cast<int32_t*>(alignedAllocArray(size_t(side * side), sizeof(int32_t)));
    if (!table)
        return nullptr;
    const double amplitude = side == 2048 ? 1280.0 : 2560.0;
    const double period = side == 2048 ? 1024.0 : 4096.0;
    // An entry depends only on its distance from the centre: each block
    // computes rows radius + dy and mirrors them to the left half and to row
    // radius - dy. Row 0 and column 0 lie on or outside the circle.
    parallelFor(radius, 16, [&](int64_t begin, int64_t end) {
        for (int64_t dy = begin; dy < end; ++dy) {
            int32_t* row = table + (radius + dy) * side;
            for (int64_t dx = 0; dx < radius; ++dx) {
                const int64_t d2 = dx * dx + dy * dy;
                const int32_t v = d2 < radius * radius ? profileEntry(d2, amplitude, period) : 0;
                row[radius + dx] = v;
                row[radius - dx] = v;
            }
            row[0] = 0;
            if (dy > 0)
                std::copy(row, row + side, table + (radius - dy) * side);
        }
    });
    std::fill(table, table + side, 0);
    return table;
}
