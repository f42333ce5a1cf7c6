// One instance as a host's first instance meets it: a new process loads the
// plug-in, creates one instance of the given size, destroys it and exits, so
// nothing an earlier instance built or faulted in is there to reuse.
// bench_plugins starts this program once per measurement; it prints the
// creation and destruction times in milliseconds on one line.
//
//   bench_create_once PLUGIN.so WIDTH HEIGHT BITDEPTH
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/host_lib/ff_host.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PLUGIN.so WIDTH HEIGHT BITDEPTH\n", argv[0]);
        return 2;
    }
    LoadedPlugin plugin;
    std::string error;
    if (!loadPlugin(argv[1], &plugin, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // A host initialises a library once, when it loads it, not per instance.
    if (callLow(plugin, FF_INITIALISE, mixedNumber(0)) != FF_SUCCESS) {
        std::fprintf(stderr, "%s: initialise failed\n", argv[1]);
        return 1;
    }
    const auto width = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const auto height = uint32_t(std::strtoul(argv[3], nullptr, 10));
    const uint32_t bitDepth = std::strtoul(argv[4], nullptr, 10) == 32 ? 2u : 1u;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    FFInstanceID instance = instantiatePlugin(plugin, width, height, bitDepth);
    const Clock::time_point created = Clock::now();
    if (!instance) {
        std::fprintf(stderr, "%s: instantiate failed\n", argv[1]);
        return 1;
    }
    callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
    const Clock::time_point destroyed = Clock::now();
    callLow(plugin, FF_DEINITIALISE, mixedNumber(0));

    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("%.6f %.6f\n", ms(created - start), ms(destroyed - created));
    return 0;
}
