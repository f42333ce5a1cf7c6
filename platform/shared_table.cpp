#include "platform/shared_table.h"

#include "platform/memory.h"

SharedTable::~SharedTable() {
    alignedFree(const_cast<void*>(block.load()));
}

const void* sharedTable(SharedTable* table, void* (*build)()) {
    if (const void* ready = table->block.load(std::memory_order_acquire))
        return ready;
    // Instances created at once on several host threads wait for one build.
    std::lock_guard<std::mutex> hold(table->buildLock);
    const void* block = table->block.load(std::memory_order_relaxed);
    if (!block) {
        block = build();
        table->block.store(block, std::memory_order_release);
    }
    return block;
}
