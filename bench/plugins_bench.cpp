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
#include "bench/fresh_create.h"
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
    // Also measured with the instance created on one thread (as inside a
    // host's own OpenMP region) and its frames given every thread.
    bool createdWithOneThreadToo = false;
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
    {"XolSpheres1", "defaults", false, {}, true},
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
    const PluginCase* pluginCase = nullptr;
    const LoadedPlugin* plugin = nullptr;
    FFInstanceID instance = nullptr;
    int width = 0, height = 0, bytesPerPixel = 0;
    Mode mode = Mode::Settled;
    int createThreads = 0;  // the OpenMP thread count at creation; 0: that of the frames
    uint32_t code = FF_PROCESSFRAMEMULTI;
    bool morphing = false, farTarget = false;
    // Quiet cases give every call a newly written input frame, as a host
    // does; code 3 always gets one, since it overwrites its frame.
    bool freshInputs = false;
    uint32_t swirlerMap = 0;
    double copySeconds = 0.0;  // one memcpy of a frame, measured when the case starts
    std::vector<uint8_t> source, input, output;

    // One frame: the morph parameter flipped when asked and the new input
    // frame written, untimed; then the plugMain call, whose seconds are
    // returned (negative when it fails).
    double frame() {
        if (morphing)
            setParameter(*plugin, instance, swirlerMap, (farTarget = !farTarget) ? 0.9f : 0.6f);
        if (code == FF_PROCESSFRAME)
            std::memcpy(output.data(), source.data(), source.size());
        else if (freshInputs)
            std::memcpy(input.data(), source.data(), source.size());
        const BenchClock::time_point start = BenchClock::now();
        uint32_t r;
        if (code == FF_PROCESSFRAME)
            r = processInPlace(*plugin, instance, output.data());
        else if (code == FF_PROCESSFRAMECOPY)
            r = processCopy(*plugin, instance, input.data(), output.data());
        else
            r = processMulti(*plugin, instance, input.data(), output.data(), width, height, bytesPerPixel);
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(output.data());
        return r == FF_SUCCESS ? seconds : -1.0;
    }
};

void closeSession(Session* s) {
    if (s->instance)
        callLow(*s->plugin, FF_DEINSTANTIATE, mixedNumber(0), s->instance);
    *s = Session{};
}

bool openSession(Session* s, const PluginCase& c, FrameSize size, int depth, Mode mode, int createThreads) {
    s->pluginCase = &c;
    s->plugin = loadedPlugin(c.plugin);
    s->width = size.width;
    s->height = size.height;
    s->bytesPerPixel = depth == 32 ? 4 : 3;
    s->mode = mode;
    s->createThreads = createThreads;
    s->code = FF_PROCESSFRAMEMULTI;
    const int frameThreads = omp_get_max_threads();
    if (createThreads > 0)
        omp_set_num_threads(createThreads);
    s->instance = s->plugin ? instantiatePlugin(*s->plugin, uint32_t(size.width), uint32_t(size.height),
                                                depth == 32 ? 2u : 1u)
                            : nullptr;
    omp_set_num_threads(frameThreads);
    if (!s->instance)
        return false;
    for (const Setting& setting : c.settings)
        setParameter(*s->plugin, s->instance, uint32_t(parameterIndex(*s->plugin, setting.parameter)),
                     setting.value);
    const size_t bytes = size_t(size.width) * size.height * s->bytesPerPixel;
    s->source = testFrame(bytes);
    s->input = s->source;
    s->output.assign(bytes, 0);
    for (int i = 0; i < 30; ++i)
        s->frame();
    s->morphing = mode == Mode::Morphing;
    s->swirlerMap = uint32_t(parameterIndex(*s->plugin, "Swirler Map"));
    return true;
}

// The cases of one plug-in setting, mode, size and depth run one after the
// other and share one instance, so its maps are built once; the three call
// paths then run on the same memory.
Session gSession;

Session* sessionFor(const PluginCase& c, FrameSize size, int depth, Mode mode, int createThreads, uint32_t code) {
    Session& s = gSession;
    const bool same = s.instance && s.pluginCase == &c && s.width == size.width && s.height == size.height &&
                      s.bytesPerPixel == (depth == 32 ? 4 : 3) && s.mode == mode && s.createThreads == createThreads;
    if (!same) {
        closeSession(&s);
        if (!openSession(&s, c, size, depth, mode, createThreads)) {
            closeSession(&s);
            return nullptr;
        }
        s.copySeconds = frameCopySeconds(s.source.size());
    }
    if (s.code != code) {
        // The first frames through another call path fill its slots.
        s.code = code;
        for (int i = 0; i < 5; ++i)
            s.frame();
        s.copySeconds = frameCopySeconds(s.source.size());
    }
    return &s;
}

// Frames back to back, alone on the machine. ms is the median frame.
// Through codes 14 and 3 every frame is paired with a code-16 frame on the
// same instance right after it, so that what the call path adds is measured
// under the same load however busy the machine: over16_ms is the median of
// the pairs' differences, code16_ms the median of the code-16 frames.
void runQuiet(benchmark::State& state, Session& s) {
    s.freshInputs = true;
    const uint32_t code = s.code;
    const bool paired = code != FF_PROCESSFRAMEMULTI;
    std::vector<double> times, reference, over;
    for (auto _ : state) {
        const double seconds = s.frame();
        double code16 = 0.0;
        if (paired) {
            s.code = FF_PROCESSFRAMEMULTI;
            code16 = s.frame();
            s.code = code;
        }
        if (seconds < 0 || code16 < 0) {
            state.SkipWithError("frame failed");
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        if (paired) {
            reference.push_back(code16);
            over.push_back(seconds - code16);
        }
    }
    s.freshInputs = false;
    if (times.empty())
        return;
    reportFrameTime(state, medianOf(times), s.copySeconds);
    state.counters["mean_ms"] = meanOf(times) * 1e3;
    if (paired) {
        state.counters["code16_ms"] = medianOf(reference) * 1e3;
        state.counters["over16_ms"] = medianOf(over) * 1e3;
    }
}

// The same frames with one other thread spinning on a core all the while,
// as a host's busy thread would; x_quiet compares with frames just before.
void runContended(benchmark::State& state, Session& s) {
    constexpr int kQuietFrames = 20;
    double quietSeconds = 0.0;
    for (int i = 0; i < kQuietFrames; ++i)
        quietSeconds += s.frame();
    quietSeconds /= kQuietFrames;
    std::atomic<bool> stop{false};
    std::thread spinner([&] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    double frameSeconds = 0.0;
    for (auto _ : state) {
        const double seconds = s.frame();
        state.SetIterationTime(seconds);
        frameSeconds += seconds;
    }
    frameSeconds /= double(state.iterations());
    stop = true;
    spinner.join();
    reportFrameTime(state, frameSeconds, s.copySeconds);
    state.counters["quiet_ms"] = quietSeconds * 1e3;
    state.counters["x_quiet"] = frameSeconds / quietSeconds;
}

// Frames called at a steady 60 per second, as a host shows them: the wall
// time of a frame and the process CPU time per frame, which includes what
// idle worker threads burn between frames.
void runPaced(benchmark::State& state, Session& s) {
    constexpr auto kPeriod = std::chrono::microseconds(16667);
    double frameSeconds = 0.0;
    const double cpuStart = processCpuSeconds();
    BenchClock::time_point tick = BenchClock::now();
    for (auto _ : state) {
        std::this_thread::sleep_until(tick);
        frameSeconds += s.frame();
        tick += kPeriod;
    }
    const double frames = double(state.iterations());
    reportFrameTime(state, frameSeconds / frames, s.copySeconds);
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
    int threads;        // 0: the OpenMP default
    int createThreads;  // threads at creation; 0: those of the frames
};

void BM_Frame(benchmark::State& state, FrameCaseArgs a) {
    const int savedThreads = omp_get_max_threads();
    if (a.threads > 0)
        omp_set_num_threads(a.threads);
    if (Session* s = sessionFor(*a.plugin, a.size, a.depth, a.mode, a.createThreads, a.code)) {
        switch (a.load) {
        case Load::Quiet: runQuiet(state, *s); break;
        case Load::Contended: runContended(state, *s); break;
        case Load::Paced: runPaced(state, *s); break;
        }
    } else {
        state.SkipWithError("instantiate failed");
    }
    omp_set_num_threads(savedThreads);
}

// Instance creation as a host's first instance meets it: each iteration
// starts a new process that creates and destroys one instance (see
// create_once.cpp). ms is the median creation.
void BM_CreateFresh(benchmark::State& state, const PluginCase* c, FrameSize size, int threads) {
    closeSession(&gSession);  // its memory is not the host's to lend
    std::vector<double> created, destroyed;
    for (auto _ : state) {
        FreshCreation times;
        std::string error;
        if (!createInFreshProcess(pluginFile(c->plugin), size.width, size.height, 32, threads, &times, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(times.createMs * 1e-3);
        created.push_back(times.createMs);
        destroyed.push_back(times.destroyMs);
    }
    state.counters["ms"] = medianOf(created);
    state.counters["min_ms"] = *std::min_element(created.begin(), created.end());
    state.counters["max_ms"] = *std::max_element(created.begin(), created.end());
    state.counters["destroy_ms"] = medianOf(destroyed);
    state.counters["threads"] = threads;
}

constexpr int kFreshProcesses = 5;
constexpr FrameSize kCreateSizes[] = {{1920, 1080}, {3840, 2160}};

// The defaults get every case; another setting only 32-bit frames through
// code 16, where it changes the cost.
void registerPlugin(const PluginCase& c) {
    const std::string base = std::string(c.plugin) + "/" + c.label;
    const bool defaults = c.settings.empty();
    const Mode modes[] = {Mode::Settled, Mode::Morphing};
    const uint32_t codes[] = {FF_PROCESSFRAMEMULTI, FF_PROCESSFRAMECOPY, FF_PROCESSFRAME};
    for (Mode mode : modes) {
        if (mode == Mode::Morphing && !c.morphs)
            continue;
        const char* modeName = mode == Mode::Settled ? (c.morphs ? "/settled" : "") : "/morphing";
        for (FrameSize size : kBenchSizes)
            for (int depth : {32, 24})
                for (uint32_t code : codes) {
                    if (!defaults && (depth != 32 || code != FF_PROCESSFRAMEMULTI))
                        continue;
                    const std::string name = base + modeName + "/code" + std::to_string(code) + "/" +
                                             std::to_string(depth) + "bit/" + sizeName(size);
                    benchmark::RegisterBenchmark(name.c_str(), BM_Frame,
                                                 FrameCaseArgs{&c, size, depth, code, mode, Load::Quiet, 0, 0})
                        ->Unit(benchmark::kMillisecond)
                        ->UseManualTime();
                }
        if (!defaults)
            continue;
        // Under load: the full-HD 32-bit frame through code 16.
        const FrameSize hd{1920, 1080};
        const std::string loaded = base + modeName + "/code16/32bit/" + sizeName(hd);
        benchmark::RegisterBenchmark((loaded + "/contended").c_str(), BM_Frame,
                                     FrameCaseArgs{&c, hd, 32, FF_PROCESSFRAMEMULTI, mode, Load::Contended, 0, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(1.0);
        for (int threads : {0, 1})
            benchmark::RegisterBenchmark((loaded + (threads ? "/paced60/1thread" : "/paced60")).c_str(), BM_Frame,
                                         FrameCaseArgs{&c, hd, 32, FF_PROCESSFRAMEMULTI, mode, Load::Paced, threads, 0})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(120);
    }
    if (!defaults)
        return;
    if (c.createdWithOneThreadToo) {
        // The full-HD 32-bit frame through codes 16 and 3, the instance
        // created with one thread and its frames given the default count.
        const FrameSize hd{1920, 1080};
        for (uint32_t code : {FF_PROCESSFRAMEMULTI, FF_PROCESSFRAME}) {
            const std::string name = base + "/created1thread/code" + std::to_string(code) + "/32bit/" + sizeName(hd);
            benchmark::RegisterBenchmark(name.c_str(), BM_Frame,
                                         FrameCaseArgs{&c, hd, 32, code, Mode::Settled, Load::Quiet, 0, 1})
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    for (FrameSize size : kCreateSizes)
        for (int threads : {8, 1})
            benchmark::RegisterBenchmark((std::string(c.plugin) + "/create/" + std::to_string(threads) +
                                          (threads == 1 ? "thread/" : "threads/") + sizeName(size))
                                             .c_str(),
                                         BM_CreateFresh, &c, size, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(kFreshProcesses);
}

// One single-thread memcpy of a frame, the yardstick of the frame cases.
// ms is the median copy.
void BM_FrameMemcpy(benchmark::State& state, FrameSize size, int depth) {
    const size_t bytes = size_t(size.width) * size_t(size.height) * (depth == 32 ? 4 : 3);
    std::vector<uint8_t> from = testFrame(bytes), to(bytes);
    std::vector<double> times;
    for (auto _ : state) {
        const BenchClock::time_point start = BenchClock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["ms"] = medianOf(times) * 1e3;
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
        for (int depth : {32, 24})
            benchmark::RegisterBenchmark(("memcpy/" + std::to_string(depth) + "bit/" + sizeName(size)).c_str(),
                                         BM_FrameMemcpy, size, depth)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
    registerPeerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    closeSession(&gSession);
    benchmark::Shutdown();
    return 0;
}
