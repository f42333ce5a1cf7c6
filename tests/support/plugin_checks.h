// Checks every plug-in's tests share: its declarations as plugMain answers
// them, and frames rendered through each call path on a fresh thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/host_lib/ff_host.h"

// The plug-in library build/plugins/<name>.so, loaded once per test
// program; a failure to load is reported and leaves plugMain null.
const LoadedPlugin& loadedPlugin(const char* name);

// What a plug-in declares: identity, version, texts and parameter table.
struct PluginDeclarations {
    const char* uniqueId;
    const char* name;
    uint32_t minorVersion;
    const char* description;
    const char* aboutPrefix;  // the about text starts with it
    std::vector<std::pair<const char*, float>> params;  // name and default, in order
};
void expectDeclarations(const LoadedPlugin& plugin, const PluginDeclarations& expected);

// Frame sizes an instance is created for or refused: an accepted one must
// render a frame by function code 16 and be destroyed.
struct InstanceCase {
    uint32_t width, height, depth;
    bool accepted;
};
void expectInstantiation(const LoadedPlugin& plugin, const InstanceCase& c);

struct RenderCase {
    uint32_t width, height, depth, orientation;
    std::vector<std::pair<uint32_t, float>> params;
};

// A call path: the function code, and for code 16 whether the host's output
// is its input buffer.
struct CallPath {
    uint32_t code;
    bool inPlace;
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;  // each frame's, then the destruction's
};

// Creates the instance on a fresh thread, where the random generator starts
// at 1, so every call gets the same random state; then renders `count`
// frames of the same input through one call path with the given OpenMP
// thread count.
Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                              int count, const std::vector<uint8_t>& input);

// Renders `frames` frames of `input` by function code 16 with 8 threads as
// the reference, then through codes 3 and 14 and code 16 in place, with 8
// and with 1 thread, and expects the same results and bytes every time.
// Returns the reference.
Rendering expectSameFramesOnEveryCallPath(const LoadedPlugin& plugin, const RenderCase& c, int frames,
                                          const std::vector<uint8_t>& input);
