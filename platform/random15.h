// The plug-ins' 15-bit pseudo-random generator: a linear congruential
// generator with per-thread state that starts at 1 and is never reseeded by
// the plug-ins. Each draw is a value from 0 to 32767.
#pragma once

#include <cstdint>

int random15();

// Test hooks: replace the generator by a scripted source (null restores it),
// and set the calling thread's state.
typedef int (*Random15Source)();
Random15Source setRandom15Source(Random15Source source);
void setRandom15State(uint32_t state);
