/*
 * Each draw goes through a swappable source pointer that starts as the linear congruential step.
 * The pointer is shared by all threads, while the generator state is per thread, so
 * setRandom15State changes only the calling thread's sequence.
 */
#include "platform/random15.h"

static thread_local uint32_t generatorState = 1;

static int drawFromGenerator() {
    // The multiply and add wrap modulo 2^32. Bits 16 to 30 of the new state are kept, so every
    // draw lies in 0..32767.
    generatorState = generatorState * 214013u + 2531011u;
    return static_cast<int>((generatorState >> 16) & 0x7FFF);
}

static Random15Source currentSource = drawFromGenerator;

int random15() {
    return currentSource();
}

// Returns the source that was in place, so a test can restore it afterwards.
Random15Source setRandom15Source(Random15Source source) {
    Random15Source previous = currentSource;
    currentSource = source ? source : drawFromGenerator;
    return previous;
}

void setRandom15State(uint32_t state) {
    generatorState = state;
}
