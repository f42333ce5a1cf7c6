// Every built plug-in as a host drives it: loaded with dlopen, called through
// plugMain. Each frame case reports ms per frame, frames per second and its
// ratio to one memcpy of a frame of the same size, measured in the same run.
// Plug-ins join by adding a line to kPlugins; one whose library is not built
// is left out.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_frames.h"
#include "tools/host_lib/ff_host.h"

namespace {

struct Setting {
    const char* parameter;
    float value;
};

// One benchmarked configuration of a plug-in: its defaults, or named settings.
struct PluginCase {
    const char* plugin;
    const char* label;
    bool morphs;  // a morph plug-in: also measured while a morph runs
    std::vector<Setting> settings;
};

const std::vector<PluginCase> kPlugins = {
    {"XolSwirler1", "defaults", true, {}},
    {"XolSwirler2", "defaults", true, {}},
    {"XolBulge1", "defaults", true, {}},
    {"XolMesmeric1", "defaults", true, {}},
    {"XolTubeRide1", "defaults", false, {}},
    {"XolMirrorPrisms1", "defaults", false, {}},
    {"XolLumaPush1", "defaults", false, {}},
    {"XolGlassOrbs1", "defaults", false, {}},
    {"XolGlassOrbs1", "heavy", false, {{"Dot Scale", 0.7f}, {"Num Lenses", 1.0f}}},
    {"XolTubeRide1", "fx0.5", false, {{"FX Amount", 0.5f}}},
    {"XolMirrorPrisms1", "multiply0.001", false, {{"Multiply", 0.001f}}},
    {"XolLumaPush1", "fx0.5", false, {{"FX Amount", 0.5f}}},
    {"XolSpheres1", "defaults", false, {}},
};

double processCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string pluginFile(const char* name) {
    return std::string(XOL_PLUGIN_DIR) + "/" + name + ".so";
}

const LoadedPlugin* loadedPlugin(const char* name) {
    static std::vector<std::pair<std::string, LoadedPlugin>> loaded;
    for (auto& [n, p] : loaded)
        if (n == name)
            return &p;
    LoadedPlugin p;
    std::string error;
    if (!loadPlugin(pluginFile(name), &p, &error))
        return nullptr;
    loaded.emplace_back(name, p);
    return &loaded.back().second;
}

enum class Mode { Settled, Morphing };
enum class Load { Quiet, Contended, Paced };

// One instance with its frames, settled after 30 frames, then made to
// restart its morph on every frame when asked.
struct Session {
    const LoadedPlugin* plugin = nullptr;
    FFInstanceID instance = nullptr;
    int width = 0, height = 0, bytesPerPixel = 0;
    uint32_t code = FF_PROCESSFRAMEMULTI;
    bool morphing = false, farTarget = false;
    uint32_t swirlerMap = 0;
    std::vector<uint8_t> input, output;

    bool frame() {
        if (morphing)
            setParameter(*plugin, instance, swirlerMap, (farTarget = !farTarget) ? 0.9f : 0.6f);
        const uint32_t r = code == FF_PROCESSFRAMECOPY
                               ? processCopy(*plugin, instance, input.data(), output.data())
                               : processMulti(*plugin, instance, input.data(), output.data(), width, height,
                                              bytesPerPixel);
        benchmark::DoNotOptimize(output.data());
        return r == FF_SUCCESS;
    }
};

bool openSession(Session* s, const PluginCase& c, FrameSize size, int depth, uint32_t code, Mode mode,
                 benchmark::State& state) {
    s->plugin = loadedPlugin(c.plugin);
    s->width = size.width;
    s->height = size.height;
    s->bytesPerPixel = depth == 32 ? 4 : 3;
    s->code = code;
    s->instance = s->plugin ? instantiatePlugin(*s->plugin, uint32_t(size.width), uint32_t(size.height),
                                                depth == 32 ? 2u : 1u)
                            : nullptr;
    if (!s->instance) {
        state.SkipWithError("instantiate failed");
        return false;
    }
    for (const Setting& setting : c.settings)
        setParameter(*s->plugin, s->instance, uint32_t(parameterIndex(*s->plugin, setting.parameter)),
                     setting.value);
    const size_t bytes = size_t(size.width) * size.height * s->bytesPerPixel;
    s->input = testFrame(bytes);
    s->output.assign(bytes, 0);
    for (int i = 0; i < 30; ++i)
        s->frame();
    s->morphing = mode == Mode::Morphing;
    s->swirlerMap = uint32_t(parameterIndex(*s->plugin, "Swirler Map"));
    return true;
}

void closeSession(Session* s) {
    if (s->instance)
        callLow(*s->plugin, FF_DEINSTANTIATE, mixedNumber(0), s->instance);
}

// Frames back to back, alone on the machine.
void runQuiet(benchmark::State& state, Session& s, double copySeconds) {
    const BenchClock::time_point start = BenchClock::now();
    for (auto _ : state)
        if (!s.frame()) {
            state.SkipWithError("frame failed");
            return;
        }
    reportFrameTime(state, secondsSince(start) / double(state.iterations()), copySeconds);
}

// The same frames with one other thread spinning on a core all the while,
// as a host's busy thread would; x_quiet compares with frames just before.
void runContended(benchmark::State& state, Session& s, double copySeconds) {
    const BenchClock::time_point quietStart = BenchClock::now();
    constexpr int kQuietFrames = 20;
    for (int i = 0; i < kQuietFrames; ++i)
        s.frame();
    const double quietSeconds = secondsSince(quietStart) / kQuietFrames;
    std::atomic<bool> stop{false};
    std::thread spinner([&] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    const BenchClock::time_point start = BenchClock::now();
    for (auto _ : state)
        s.frame();
    const double frameSeconds = secondsSince(start) / double(state.iterations());
    stop = true;
    spinner.join();
    reportFrameTime(state, frameSeconds, copySeconds);
    state.counters["quiet_ms"] = quietSeconds * 1e3;
    state.counters["x_quiet"] = frameSeconds / quietSeconds;
}

// Frames called at a steady 60 per second, as a host shows them: the wall
// time of a frame and the process CPU time per frame, which includes what
// idle worker threads burn between frames.
void runPaced(benchmark::State& state, Session& s, double copySeconds) {
    constexpr auto kPeriod = std::chrono::microseconds(16667);
    double frameSeconds = 0.0;
    const double cpuStart = processCpuSeconds();
    BenchClock::time_point tick = BenchClock::now();
    for (auto _ : state) {
        std::this_thread::sleep_until(tick);
        const BenchClock::time_point start = BenchClock::now();
        s.frame();
        frameSeconds += secondsSince(start);
        tick += kPeriod;
    }
    const double frames = double(state.iterations());
    reportFrameTime(state, frameSeconds / frames, copySeconds);
    state.counters["cpu_ms_per_frame"] = (processCpuSeconds() - cpuStart) / frames * 1e3;
    state.counters["threads"] = omp_get_max_threads();
}

struct FrameCaseArgs {
    const PluginCase* plugin;
    FrameSize size;
    int depth;
    uint32_t code;
    Mode mode;
    Load load;
    int threads;  // 0: the OpenMP default
};

void BM_Frame(benchmark::State& state, FrameCaseArgs a) {
    const int savedThreads = omp_get_max_threads();
    if (a.threads > 0)
        omp_set_num_threads(a.threads);
    Session s;
    if (openSession(&s, *a.plugin, a.size, a.depth, a.code, a.mode, state)) {
        const double copySeconds = frameCopySeconds(s.input.size());
        switch (a.load) {
        case Load::Quiet: runQuiet(state, s, copySeconds); break;
        case Load::Contended: runContended(state, s, copySeconds); break;
        case Load::Paced: runPaced(state, s, copySeconds); break;
        }
    }
    closeSession(&s);
    omp_set_num_threads(savedThreads);
}

// Instance creation and destruction: maps and tables are built here.
void BM_Create(benchmark::State& state, const PluginCase* c, FrameSize size) {
    const LoadedPlugin* plugin = loadedPlugin(c->plugin);
    for (auto _ : state) {
        FFInstanceID instance = instantiatePlugin(*plugin, uint32_t(size.width), uint32_t(size.height), 2);
        if (!instance) {
            state.SkipWithError("instantiate failed");
            return;
        }
        callLow(*plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    }
}

// The defaults get every case; another setting only 32-bit frames through
// code 16, where it changes the cost.
void registerPlugin(const PluginCase& c) {
    const std::string base = std::string(c.plugin) + "/" + c.label;
    const bool defaults = c.settings.empty();
    const Mode modes[] = {Mode::Settled, Mode::Morphing};
    for (Mode mode : modes) {
        if (mode == Mode::Morphing && !c.morphs)
            continue;
        const char* modeName = mode == Mode::Settled ? (c.morphs ? "/settled" : "") : "/morphing";
        for (FrameSize size : kBenchSizes)
            for (int depth : {32, 24})
                for (uint32_t code : {uint32_t(FF_PROCESSFRAMEMULTI), uint32_t(FF_PROCESSFRAMECOPY)}) {
                    if (!defaults && (depth != 32 || code != FF_PROCESSFRAMEMULTI))
                        continue;
                    const std::string name = base + modeName + "/code" + std::to_string(code) + "/" +
                                             std::to_string(depth) + "bit/" + sizeName(size);
                    benchmark::RegisterBenchmark(name.c_str(), BM_Frame,
                                                 FrameCaseArgs{&c, size, depth, code, mode, Load::Quiet, 0})
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
        if (!defaults)
            continue;
        // Under load: the full-HD 32-bit frame through code 16.
        const FrameSize hd{1920, 1080};
        const std::string loaded = base + modeName + "/code16/32bit/" + sizeName(hd);
        benchmark::RegisterBenchmark((loaded + "/contended").c_str(), BM_Frame,
                                     FrameCaseArgs{&c, hd, 32, FF_PROCESSFRAMEMULTI, mode, Load::Contended, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1.0);
        for (int threads : {0, 1})
            benchmark::RegisterBenchmark((loaded + (threads ? "/paced60/1thread" : "/paced60")).c_str(), BM_Frame,
                                         FrameCaseArgs{&c, hd, 32, FF_PROCESSFRAMEMULTI, mode, Load::Paced, threads})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(120);
    }
    if (!defaults)
        return;
    for (FrameSize size : kBenchSizes)
        benchmark::RegisterBenchmark((base + "/create/" + sizeName(size)).c_str(), BM_Create, &c, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

void BM_FrameMemcpy(benchmark::State& state, FrameSize size) {
    const size_t bytes = size_t(size.width) * size_t(size.height) * 4;
    std::vector<uint8_t> from = testFrame(bytes), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    for (const PluginCase& c : kPlugins) {
        if (access(pluginFile(c.plugin).c_str(), R_OK) != 0) {
            std::fprintf(stderr, "%s is not built; left out\n", c.plugin);
            continue;
        }
        registerPlugin(c);
    }
    for (FrameSize size : kBenchSizes)
        benchmark::RegisterBenchmark(("memcpy/32bit/" + sizeName(size)).c_str(), BM_FrameMemcpy, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    registerPeerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
