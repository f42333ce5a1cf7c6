// Prints a digest of a few frames of every listed plug-in, driven through
// plugMain at a few sizes and both pixel depths, with parameters that change
// from frame to frame. Run natively and on an emulated processor without
// AVX2, the two listings must be the same: the baseline forms give the bytes
// of the wide ones.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/plugin_host.h"

namespace {

uint64_t digestOf(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

struct Size {
    uint32_t width, height;
};
// Small and odd sizes, and a long one the morph engines run at quarter size.
constexpr Size kSizes[] = {{203, 97}, {320, 181}, {4100, 12}};
constexpr int kFrames = 4;

// Parameter i before frame f (f > 0); frame 0 keeps the defaults.
float valueOf(uint32_t i, int f) {
    const double v = 0.37 * i + 0.29 * f + 0.11;
    return float(v - double(int(v)));
}

// One line per frame: the plug-in, the size, the call, its result and the
// digest of the output. Even frames go through the multi-frame call, odd
// ones through the in-place call.
void printFrames(const std::string& name, const LoadedPlugin& plugin, Size s, uint32_t depth) {
    const int bpp = depth == 2 ? 4 : 3;
    const std::string where = name + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                              std::to_string(bpp * 8);
    FFInstanceID instance = instantiatePlugin(plugin, s.width, s.height, depth);
    if (!instance) {
        std::printf("%s refused\n", where.c_str());
        return;
    }
    const uint32_t params = parameterCount(plugin);
    for (int f = 0; f < kFrames; ++f) {
        if (f > 0)
            for (uint32_t i = 0; i < params; ++i)
                setParameter(plugin, instance, i, valueOf(i, f));
        const std::vector<uint8_t> input = makeTestFrame(int(s.width), int(s.height), bpp, 7 + uint32_t(f));
        std::vector<uint8_t> output = input;
        uint32_t result;
        if (f % 2 == 0) {
            std::fill(output.begin(), output.end(), 0x5A);
            result = processMulti(plugin, instance, input.data(), output.data(), int(s.width), int(s.height), bpp);
        } else {
            result = processInPlace(plugin, instance, output.data());
        }
        std::printf("%s frame %d code %s result %u digest %016llx\n", where.c_str(), f, f % 2 ? "3" : "16", result,
                    static_cast<unsigned long long>(digestOf(output)));
    }
    callRaw(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance);
}

}  // namespace

int main() {
    std::istringstream list(XOL_DIGEST_PLUGINS);
    int status = 0;
    for (std::string name; std::getline(list, name, ',');) {
        LoadedPlugin plugin;
        std::string error;
        if (!loadPlugin(pluginPath(name), &plugin, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = 1;
            continue;
        }
        for (Size s : kSizes)
            for (uint32_t depth : {2u, 1u})
                printFrames(name, plugin, s, depth);
        unloadPlugin(&plugin);
    }
    return status;
}
