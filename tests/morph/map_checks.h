// Checks on whole maps shared by the morph tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "morph/morph_engine.h"

inline bool sameEntries(const std::vector<MorphMapEntry>& a, const std::vector<MorphMapEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].srcX != b[i].srcX || a[i].srcY != b[i].srcY || a[i].shade != b[i].shade)
            return false;
    return true;
}

// Every entry must address the engine's tables (4 positions per map pixel)
// and carry a weight from 0 to 255; fullWeight also asks for 255 everywhere.
inline void expectEntriesInsideTables(const std::vector<MorphMapEntry>& map, const MorphGeometry& g,
                                      bool fullWeight) {
    for (const MorphMapEntry& e : map) {
        ASSERT_GE(e.srcX, 0);
        ASSERT_GE(e.srcY, 0);
        ASSERT_LT(e.srcX >> 8, 4 * g.mapWidth);
        ASSERT_LT(e.srcY >> 8, 4 * g.mapHeight);
        ASSERT_GE(e.shade, fullWeight ? 255 : 0);
        ASSERT_LE(e.shade, 255);
    }
}
