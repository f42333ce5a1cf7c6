// The direction and sine tables of XolMirrorPrisms1. Both are evaluated in
// double precision in a fixed order: the last bit decides an entry.
#include "warp/prism_tables.h"

#include <cmath>
#include <numbers>

#include "platform/memory.h"
#include "platform/parallel_loop.h"
#include "platform/shared_table.h"

static uint16_t angleEntry(int r, int c) {
    const double pi = std::numbers::pi;
    const double theta = std::atan2(double(c - kAngleTableCentre), double(r - kAngleTableCentre));
    // theta + 4 pi lies in [3 pi, 5 pi], so the value is positive and the
    // remainder is the position within the quarter turn.
    const int32_t value = int32_t((theta + 4.0 * pi) * 65536.0 / (pi / 2.0));
    return uint16_t(value % 65536);
}

void buildAngleTable(uint16_t* table) {
    parallelFor(kAngleTableSide, 16, [&](int64_t rowBegin, int64_t rowEnd) {
        for (int64_t r = rowBegin; r < rowEnd; ++r)
            for (int c = 0; c < kAngleTableSide; ++c)
                table[r * kAngleTableSide + c] = angleEntry(int(r), c);
    });
}

// The angle grows by a running sum of 2 pi, scaled down by 2^16, so the
// rounding of that sum is part of every entry.
void buildSinCosTable(SinCosEntry* table) {
    const double twoPi = 2.0 * std::numbers::pi;
    double x = 0.0;
    for (int i = 0; i < kSinCosEntries; ++i) {
        const double theta = x * (1.0 / 65536.0);
        table[i].sin = int32_t(65536.0 * std::sin(theta));
        table[i].cos = int32_t(65536.0 * std::cos(theta));
        x += twoPi;
    }
}

static SharedTable angleTable, sinCosTable;

const uint16_t* sharedAngleTable() {
    return static_cast<const uint16_t*>(sharedTable(&angleTable, [] {
        auto* table = static_cast<uint16_t*>(alignedAllocArray(size_t(kAngleTableEntries), sizeof(uint16_t)));
        if (table)
            buildAngleTable(table);
        return static_cast<void*>(table);
    }));
}

const SinCosEntry* sharedSinCosTable() {
    return static_cast<const SinCosEntry*>(sharedTable(&sinCosTable, [] {
        auto* table = static_cast<SinCosEntry*>(alignedAllocArray(kSinCosEntries, sizeof(SinCosEntry)));
        if (table)
            buildSinCosTable(table);
        return static_cast<void*>(table);
    }));
}
