// Read-only tables that no instance setting changes are built once, by the
// first instance that needs them, and shared by every later instance until
// the library is unloaded. A host that recreates instances when the frame
// size changes then pays for the table only once.
#pragma once

#include <atomic>
#include <mutex>

struct SharedTable {
    std::atomic<const void*> block{nullptr};
    std::mutex buildLock;
    ~SharedTable();  // releases the table when the library is unloaded
};

// The table, made by build() on first use. build() allocates the block with
// alignedAlloc and returns null when that fails; then this returns null too,
// and a later call tries again.
const void* sharedTable(SharedTable* table, void* (*build)());
