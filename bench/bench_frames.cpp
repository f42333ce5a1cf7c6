/*
 * Shared helpers for the frame benchmarks: a repeatable test frame, the median and mean of
 * timings, the median time of one memcpy of a frame, and the counters that set a frame time beside
 * that copy. frameCopySeconds is built from testFrame, secondsSince and medianOf, and its result
 * is what reportFrameTime divides by.
 */
#include "bench/bench_frames.h"

#include <algorithm>
#include <cstring>

double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

std::string sizeName(FrameSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

std::vector<uint8_t> testFrame(size_t bytes) {
    std::vector<uint8_t> frame(bytes);
    // A fixed seed gives every call of the same size the same bytes, so each case sees identical
    // input.
    uint32_t state = 12345;
    for (auto& byte : frame) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return frame;
}

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    if (values.size() % 2)
        return values[mid];
    // After nth_element nothing before mid is larger than values[mid], so the largest of them is
    // the lower middle: {4,1,3,2} gives 3 and 2, hence 2.5.
    return (values[mid] + *std::max_element(values.begin(), values.begin() + mid)) / 2;
}

double meanOf(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / double(values.size());
}

double frameCopySeconds(size_t bytes) {
    std::vector<uint8_t> from = testFrame(bytes), to(bytes);
    std::vector<double> times;
    // Forty of the 41 copies are timed, so the median is the mean of the middle two.
    for (int i = 0; i < 41; ++i) {
        const BenchClock::time_point start = BenchClock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        if (i > 0)  // the first copy faults the pages in
            times.push_back(secondsSince(start));
    }
    return medianOf(times);
}

void reportFrameTime(benchmark::State& state, double frameSeconds, double copySeconds) {
    state.counters["ms"] = frameSeconds * 1e3;
    state.counters["fps"] = 1.0 / frameSeconds;
    // A 6 ms frame against a 2 ms copy reports 3.
    state.counters["x_memcpy"] = frameSeconds / copySeconds;
    state.counters["memcpy_ms"] = copySeconds * 1e3;
}
