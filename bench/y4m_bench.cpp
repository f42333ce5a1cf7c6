// The YUV4MPEG2 paths of xolfx at full HD, where the colour conversion must
// keep up with the plug-in:
//
// - y4m/frameToYuv420/<24|32>bit and y4m/yuvToFrame/<24|32>bit: the
//   conversions alone, in both directions;
// - y4m/render/XolSwirler1/32bit: the loop of `xolfx render XolSwirler1
//   --y4m -`, run in this process (processFrameCopy, conversion, write to
//   /dev/null). plugin_fps is the same instance's frames without conversion
//   and writing, measured just before, and x_plugin the frame time over the
//   plug-in's own;
// - y4m/command/XolSwirler1: the command itself,
//   `xolfx render XolSwirler1 --size 1920x1080 --frames 300 --y4m - > /dev/null`,
//   start to end (loading and instance creation included).
//
//   build/bench/bench_y4m
//   OMP_NUM_THREADS=1 build/bench/bench_y4m --benchmark_filter=Yuv
//
// Counters: ms and fps per frame. The conversions use every thread that
// OMP_NUM_THREADS allows, as the plug-ins do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/xolfx/image.h"
#include "tools/xolfx/plugin_session.h"
#include "tools/xolfx/y4m.h"
#include "tools/xolfx/yuv.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kCommandFrames = 300;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// xolfx's own test picture as a frame, the input the command renders.
std::vector<uint8_t> testFrame(int bytesPerPixel) {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * bytesPerPixel);
    imageToFrame(makeTestPicture(kWidth, kHeight), bytesPerPixel, frame.data());
    return frame;
}

void setFrameCounters(benchmark::State& state, double seconds) {
    const double frameSeconds = seconds / double(state.iterations());
    state.counters["ms"] = frameSeconds * 1e3;
    state.counters["fps"] = 1.0 / frameSeconds;
}

void BM_FrameToYuv420(benchmark::State& state, int bytesPerPixel) {
    const std::vector<uint8_t> frame = testFrame(bytesPerPixel);
    const size_t lumaSize = size_t(kWidth) * kHeight, chromaSize = lumaSize / 4;
    std::vector<uint8_t> planes(lumaSize + 2 * chromaSize);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        frameToYuv420(frame.data(), bytesPerPixel, kWidth, kHeight, planes.data(), planes.data() + lumaSize,
                      planes.data() + lumaSize + chromaSize);
        benchmark::DoNotOptimize(planes.data());
    }
    setFrameCounters(state, secondsSince(start));
}

void BM_YuvToFrame(benchmark::State& state, int bytesPerPixel) {
    const size_t lumaSize = size_t(kWidth) * kHeight, chromaSize = lumaSize / 4;
    std::vector<uint8_t> planes(lumaSize + 2 * chromaSize);
    frameToYuv420(testFrame(4).data(), 4, kWidth, kHeight, planes.data(), planes.data() + lumaSize,
                  planes.data() + lumaSize + chromaSize);
    std::vector<uint8_t> frame(lumaSize * bytesPerPixel);
    const YuvPlanes yuv{planes.data(), planes.data() + lumaSize, planes.data() + lumaSize + chromaSize,
                        kWidth, kHeight, ChromaLayout::C420};
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        yuvToFrame(yuv, frame.data(), bytesPerPixel);
        benchmark::DoNotOptimize(frame.data());
    }
    setFrameCounters(state, secondsSince(start));
}

void BM_RenderToY4m(benchmark::State& state) {
    Session session;
    std::string error;
    FILE* sink = std::fopen("/dev/null", "wb");
    Y4mWriter writer;
    if (!sink || !startSession(&session, std::string(XOL_PLUGIN_DIR) + "/XolSwirler1.so", kWidth, kHeight, 32,
                               CallPath::Copy, &error) ||
        !startY4m(&writer, sink, kWidth, kHeight, &error)) {
        state.SkipWithError(error.empty() ? "cannot open /dev/null" : error.c_str());
        endSession(&session);
        if (sink)
            std::fclose(sink);
        return;
    }
    session.input = testFrame(4);
    // At the default "Map Blend" the morph comes to rest after 20 frames.
    for (int i = 0; i < 30; ++i)
        renderFrame(&session, i + 1, &error);
    constexpr int kPluginFrames = 60;
    const Clock::time_point pluginStart = Clock::now();
    for (int i = 0; i < kPluginFrames; ++i)
        renderFrame(&session, i + 1, &error);
    const double pluginSeconds = secondsSince(pluginStart) / kPluginFrames;

    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (!renderFrame(&session, 1, &error) || !writeY4mFrame(&writer, session.output.data(), 4, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    setFrameCounters(state, secondsSince(start));
    state.counters["plugin_fps"] = 1.0 / pluginSeconds;
    state.counters["x_plugin"] = state.counters["ms"] / (pluginSeconds * 1e3);
    endSession(&session);
    std::fclose(sink);
}

void BM_XolfxCommand(benchmark::State& state) {
    const std::string command = std::string(XOLFX_PATH) + " render " + XOL_PLUGIN_DIR +
                                "/XolSwirler1.so --size 1920x1080 --frames " + std::to_string(kCommandFrames) +
                                " --y4m - > /dev/null 2>&1";
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("xolfx failed");
            return;
        }
    }
    const double frameSeconds = secondsSince(start) / double(state.iterations()) / kCommandFrames;
    state.counters["ms"] = frameSeconds * 1e3;
    state.counters["fps"] = 1.0 / frameSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    for (int bytesPerPixel : {3, 4}) {
        const std::string depth = std::to_string(bytesPerPixel * 8) + "bit/1920x1080";
        benchmark::RegisterBenchmark(("y4m/frameToYuv420/" + depth).c_str(), BM_FrameToYuv420, bytesPerPixel)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("y4m/yuvToFrame/" + depth).c_str(), BM_YuvToFrame, bytesPerPixel)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("y4m/render/XolSwirler1/32bit/1920x1080", BM_RenderToY4m)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("y4m/command/XolSwirler1/1920x1080", BM_XolfxCommand)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
