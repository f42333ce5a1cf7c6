// The two tables XolMirrorPrisms1 reads, so that frames
// need no trigonometry: the direction of every offset within +-1024 pixels,
// and sine and cosine of 65536 angles of a full turn.
#pragma once

#include <cstdint>

// Sides of the square direction table; offsets run from -1024 to 1023.
inline constexpr int kAngleTableSide = 2048;
inline constexpr int kAngleTableCentre = 1024;
inline constexpr int64_t kAngleTableEntries = int64_t(kAngleTableSide) * kAngleTableSide;

// 65536 steps make a full turn.
inline constexpr int kSinCosEntries = 65536;

// 16.16 fixed point.
struct SinCosEntry {
    int32_t sin;
    int32_t cos;
};

// Entry [r][c] (at r * 2048 + c) is the direction of the offset
// (c - 1024, r - 1024) within its quarter turn, in 1/65536 of a quarter turn,
// measured from the downward direction towards increasing columns. Every
// entry is below 65536, so 16 bits hold it: frames read half the bytes.
void buildAngleTable(uint16_t* table);

void buildSinCosTable(SinCosEntry* table);

// The tables every instance reads, built on first use and kept until the
// library is unloaded; null when their allocation fails.
const uint16_t* sharedAngleTable();
const SinCosEntry* sharedSinCosTable();
