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
    uint32_t state = 12345;
    for (auto& byte : frame) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return frame;
}

double frameCopySeconds(size_t bytes) {
    std::vector<uint8_t> from = testFrame(bytes), to(bytes);
    std::vector<double> times;
    for (int i = 0; i < 41; ++i) {
        const BenchClock::time_point start = BenchClock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        if (i > 0)  // the first copy faults the pages in
            times.push_back(secondsSince(start));
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

void reportFrameTime(benchmark::State& state, double frameSeconds, double copySeconds) {
    state.counters["ms"] = frameSeconds * 1e3;
    state.counters["fps"] = 1.0 / frameSeconds;
    state.counters["x_memcpy"] = frameSeconds / copySeconds;
    state.counters["memcpy_ms"] = copySeconds * 1e3;
}
