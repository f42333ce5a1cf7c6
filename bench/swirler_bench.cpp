// XolSwirler1 frames as a host makes them (dlopen, plugMain, function code
// 16), next to a plain copy of one frame of the same size. x_memcpy is the
// time of one frame over the time of one frame copy, both taken in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/host_lib/ff_host.h"

namespace {

using Clock = std::chrono::steady_clock;

const LoadedPlugin& swirler1() {
    static const LoadedPlugin plugin = [] {
        LoadedPlugin p;
        std::string error;
        if (!loadPlugin(std::string(XOL_PLUGIN_DIR) + "/XolSwirler1.so", &p, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return p;
    }();
    return plugin;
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

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Median time of one copy of `bytes` between two buffers already in memory.
double frameCopySeconds(size_t bytes) {
    std::vector<uint8_t> from = testFrame(bytes), to(bytes);
    std::vector<double> times;
    for (int i = 0; i < 41; ++i) {
        const Clock::time_point start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        if (i > 0)  // the first copy faults the pages in
            times.push_back(secondsSince(start));
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

enum class Morph { Settled, Running };

void BM_Swirler1(benchmark::State& state, Morph morph) {
    const int width = int(state.range(0)), height = int(state.range(1)), bpp = 4;
    const LoadedPlugin& plugin = swirler1();
    FFInstanceID instance = instantiatePlugin(plugin, uint32_t(width), uint32_t(height), 2);
    if (!instance) {
        state.SkipWithError("instantiate failed");
        return;
    }
    const size_t bytes = size_t(width) * height * bpp;
    const std::vector<uint8_t> input = testFrame(bytes);
    std::vector<uint8_t> output(bytes);
    const uint32_t swirlerMap = uint32_t(parameterIndex(plugin, "Swirler Map"));
    // At the default "Map Blend" the morph comes to rest after 20 frames.
    for (int i = 0; i < 30; ++i)
        processMulti(plugin, instance, input.data(), output.data(), width, height, bpp);
    const double copySeconds = frameCopySeconds(bytes);

    // Switching the target every frame restarts the morph every frame.
    bool farTarget = false;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (morph == Morph::Running)
            setParameter(plugin, instance, swirlerMap, (farTarget = !farTarget) ? 0.9f : 0.6f);
        if (processMulti(plugin, instance, input.data(), output.data(), width, height, bpp) != FF_SUCCESS) {
            state.SkipWithError("frame failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    const double frameSeconds = secondsSince(start) / double(state.iterations());
    state.counters["memcpy_ms"] = copySeconds * 1e3;
    state.counters["x_memcpy"] = frameSeconds / copySeconds;
    callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
}

void BM_FrameMemcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<uint8_t> from = testFrame(bytes), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->ArgNames({"w", "h"});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_Swirler1, settled, Morph::Settled)->Apply(frameSizes);
BENCHMARK_CAPTURE(BM_Swirler1, morphing, Morph::Running)->Apply(frameSizes);
BENCHMARK(BM_FrameMemcpy)->Apply(frameSizes);

}  // namespace

BENCHMARK_MAIN();
