// plxpool_internal.h - the state of the small-block allocator, shared by its
// fast paths (next to the pool operations, so they inline) and its slow paths
// (choosing the first pool, switching to the host's).
#pragma once

#include <atomic>
#include <cstdint>

#include "kor/korpool.h"

struct PlxPoolState {
    BucketMemoryPool* current = nullptr;
    /// Set while the current pool is this module's own; it is then exactly a
    /// BucketMemoryPool, so its operations can be called directly.
    bool usingOwnPool = false;
    /// Counted outside the lock with plain loads and stores: an increment
    /// lost to another thread's only delays the next question to the host.
    std::atomic<int32_t> allocationsSinceCheck{0};

    int32_t allocationsCounted() const { return allocationsSinceCheck.load(std::memory_order_relaxed); }
    void countAllocation() {
        allocationsSinceCheck.store(allocationsCounted() + 1, std::memory_order_relaxed);
    }
};

extern PlxPoolState gPlxPool;

/// The own pool asks the host again once this many allocations have passed.
constexpr int32_t kPlxHostCheckInterval = 600;

/// First allocation of the module: takes the host's pool or makes its own.
void* plxFirstAllocation(int32_t size, int32_t* capacity);
/// Every 601 allocations of the own pool: switches to the host's pool once
/// the host offers one, moving the pooled blocks over.
void plxSwitchToHostPoolIfOffered();

void plxMakeCurrentPool(BucketMemoryPool* pool);
void plxForgetCurrentPool(BucketMemoryPool* pool);
