// The lens profile: a raised cosine over a circle of radius R = side / 2
// centred on entry (R, R). The large table uses a quarter period over the
// radius, so it ends at half height and steps to 0 outside the circle.
#include "warp/lens/lens_profile.h"

#include <algorithm>
#include <cmath>

#include "platform/memory.h"
#include "platform/parallel_loop.h"
#include "platform/shared_table.h"

static constexpr LensProfileShape kSmallShape{2048, 12, 2048.0f}, kLargeShape{4096, 11, 4096.0f};

LensProfileShape lensProfileShape(const VideoInfoStruct& videoInfo) {
    const int32_t larger = std::max(int32_t(videoInfo.frameWidth), int32_t(videoInfo.frameHeight));
    return larger <= 4096 ? kSmallShape : kLargeShape;
}

// The sum is rounded to single precision before it is truncated.
static int32_t profileEntry(int64_t d2, double amplitude, double period) {
    const double pi = 3.14159265358979323846;
    const double value = amplitude * std::cos(std::sqrt(double(d2)) * pi / period) + amplitude;
    return int32_t(float(value));
}

int16_t* buildLensProfile(const LensProfileShape& shape) {
    const int64_t side = shape.side, radius = side / 2;
    auto* rows = static_cast<int16_t*>(alignedAllocArray(size_t((radius + 1) * side), sizeof(int16_t)));
    if (!rows)
        return nullptr;
    const double amplitude = side == 2048 ? 1280.0 : 2560.0;
    const double period = side == 2048 ? 1024.0 : 4096.0;
    // Stored row dy is table row R + dy (and R - dy). Distance R and beyond
    // is outside the circle: column 0, and stored row R (table row 0).
    parallelFor(radius + 1, 16, [&](int64_t begin, int64_t end) {
        for (int64_t dy = begin; dy < end; ++dy) {
            int16_t* row = rows + dy * side;
            for (int64_t dx = 0; dx < radius; ++dx) {
                const int64_t d2 = dx * dx + dy * dy;
                const int16_t v = int16_t(d2 < radius * radius ? profileEntry(d2, amplitude, period) : 0);
                row[radius + dx] = v;
                row[radius - dx] = v;
            }
            row[0] = 0;
        }
    });
    return rows;
}

static SharedTable smallProfile, largeProfile;
static void* newSmallProfile() { return buildLensProfile(kSmallShape); }
static void* newLargeProfile() { return buildLensProfile(kLargeShape); }

const int16_t* sharedLensProfile(const LensProfileShape& shape) {
    const void* profile = shape.side == kSmallShape.side ? sharedTable(&smallProfile, newSmallProfile)
                                                         : sharedTable(&largeProfile, newLargeProfile);
    return static_cast<const int16_t*>(profile);
}
