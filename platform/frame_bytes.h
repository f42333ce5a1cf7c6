// Whole-frame copies and fills, spread over the shared parallel loop: one
// thread cannot draw a large frame through memory as fast as several can.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies `bytes` bytes; the two ranges must not overlap.
void copyFrameBytes(uint8_t* to, const uint8_t* from, size_t bytes);

// Sets `bytes` bytes to `value`.
void fillFrameBytes(uint8_t* to, uint8_t value, size_t bytes);

// A block of `bytes` zero bytes, or null. The first touch of its pages is
// spread over the threads as well, so a large block does not hold up the
// calling thread with page faults.
uint8_t* allocateZeroedFrameBytes(size_t bytes);
