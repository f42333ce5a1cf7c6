/*
 * The CPU is probed once during static initialisation, and every effect reads that stored choice.
 */
#include "platform/wide_vectors.h"

bool wideVectorsAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

static bool gWideVectors = wideVectorsAvailable();

bool wideVectorsChosen() {
    return gWideVectors;
}

void setWideVectorsForTesting(bool wide) {
    // The wide paths stay off where the CPU lacks AVX2.
    gWideVectors = wide && wideVectorsAvailable();
}
