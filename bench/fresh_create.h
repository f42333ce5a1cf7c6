// Instance creation timed in a new process, as a host's first instance meets
// it: bench_create_once runs once per call.
#pragma once

#include <string>

struct FreshCreation {
    double createMs = 0.0, destroyMs = 0.0;
};

// Starts bench_create_once on the plug-in file with OMP_NUM_THREADS set to
// `threads` and waits for it. False with a message in *error when the
// program cannot start, fails or prints no times.
bool createInFreshProcess(const std::string& pluginFile, int width, int height, int depth, int threads,
                          FreshCreation* times, std::string* error);
