// The nearest peers on Linux: Debian's frei0r warp filters, loaded with
// dlopen through frei0r.h and timed at the same sizes and against the same
// frame copy as the plug-ins, on 32-bit frames with their default parameters.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "bench/bench_frames.h"

#ifdef XOL_HAVE_FREI0R
#include <frei0r.h>

namespace {

// Each peer is looked up as kPeerDir/name.so; one that does not load is left out at registration.
const char* const kPeerDir = "/usr/lib/frei0r-1";
const char* const kPeers[] = {"distort0r", "vertigo", "lenscorrection", "defish0r", "pixeliz0r"};

struct Peer {
    int (*init)();
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
};

bool loadPeer(const std::string& path, Peer* p) {
    // RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here rather than
    // during a frame; RTLD_LOCAL keeps the library's symbols from serving other libraries.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    p->init = reinterpret_cast<int (*)()>(dlsym(library, "f0r_init"));
    p->construct = reinterpret_cast<f0r_instance_t (*)(unsigned, unsigned)>(dlsym(library, "f0r_construct"));
    p->destruct = reinterpret_cast<void (*)(f0r_instance_t)>(dlsym(library, "f0r_destruct"));
    p->update = reinterpret_cast<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>(
        dlsym(library, "f0r_update"));
    // Short-circuit order runs f0r_init only once all four symbols resolved, and the peer counts
    // as loaded only when it returns 1.
    return p->init && p->construct && p->destruct && p->update && p->init() == 1;
}

void BM_Peer(benchmark::State& state, Peer peer, FrameSize size) {
    f0r_instance_t instance = peer.construct(unsigned(size.width), unsigned(size.height));
    if (!instance) {
        state.SkipWithError("construct failed");
        return;
    }
    // One uint32_t per pixel: 1920x1080 gives 8294400 bytes.
    const size_t bytes = size_t(size.width) * size.height * 4;
    std::vector<uint8_t> input = testFrame(bytes), output(bytes);
    const auto* in = reinterpret_cast<const uint32_t*>(input.data());
    auto* out = reinterpret_cast<uint32_t*>(output.data());
    double time = 0.0;
    // Five untimed frames take first-call work out of the timed loop; the time argument keeps
    // advancing by 0.04 per frame afterwards.
    for (int i = 0; i < 5; ++i)
        peer.update(instance, time += 0.04, in, out);
    // The copy yardstick is taken in the same run, after warm-up and before the timed frames.
    const double copySeconds = frameCopySeconds(bytes);
    std::vector<double> times;
    for (auto _ : state) {
        const BenchClock::time_point start = BenchClock::now();
        peer.update(instance, time += 0.04, in, out);
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(output.data());
        // With manual time only the update call is counted, not the loop's bookkeeping.
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    reportFrameTime(state, medianOf(times), copySeconds);
    peer.destruct(instance);
}

}  // namespace

void registerPeerBenchmarks() {
    for (const char* name : kPeers) {
        Peer peer{};
        if (!loadPeer(std::string(kPeerDir) + "/" + name + ".so", &peer)) {
            std::fprintf(stderr, "peer %s is not installed; left out\n", name);
            continue;
        }
        // Three cases per loaded peer, one for each entry of kBenchSizes, each holding its own
        // copy of the resolved entry points.
        for (FrameSize size : kBenchSizes)
            benchmark::RegisterBenchmark(("peer/frei0r-" + std::string(name) + "/32bit/" + sizeName(size)).c_str(),
                                         BM_Peer, peer, size)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
    }
}

#else

// Without frei0r.h at build time no peer case is registered; only this note is printed.
void registerPeerBenchmarks() {
    std::fprintf(stderr, "frei0r.h was not found at build time; the peers are left out\n");
}

#endif
