// What every benchmark case shares: test frames, the frame copy it is
// measured against, and the counters it reports.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FrameSize {
    int width, height;
};
inline constexpr FrameSize kBenchSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};

using BenchClock = std::chrono::steady_clock;

double secondsSince(BenchClock::time_point start);
std::string sizeName(FrameSize size);
std::vector<uint8_t> testFrame(size_t bytes);

// The middle value (the mean of the two middle ones for an even count) and
// the mean; both 0 for none.
double medianOf(std::vector<double> values);
double meanOf(const std::vector<double>& values);

// Median time of one copy of `bytes` between two buffers already in memory.
double frameCopySeconds(size_t bytes);

// ms, fps, x_memcpy and memcpy_ms.
void reportFrameTime(benchmark::State& state, double frameSeconds, double copySeconds);

// The peers' filters, where their headers were found at build time.
void registerPeerBenchmarks();
