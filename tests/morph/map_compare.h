// Comparing morph maps field by field (the padding of an entry is never written).
#pragma once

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
