// plxpool_internal.h - the state of the small-block allocator, shared by its
// fast paths (next to the pool operations, so they inline) and its slow paths
// (choosing the first pool, switching to the host's).
#pragma once

#include <cstdint>

#include "kor/korpool.h"
#include "object/pool_thread_cache.h"

struct PlxPoolState {
    /// The cache key of the current pool while it is this module's own and
    /// caches blocks, else a key no thread holds: the caches bound under it
    /// are the ones armed in their threads' slots, which serve and file
    /// blocks without further checks. Changed and read under poolLock.
    uint64_t fastKey = ~uint64_t{0};
    BucketMemoryPool* current = nullptr;
    /// Set while the current pool is this module's own; it is then exactly a
    /// BucketMemoryPool, so its operations can be called directly.
    bool usingOwnPool = false;
    /// The allocations since the host was last asked are counted by each
    /// thread in its slot: a count that every thread wrote on every request
    /// would move its cache line between the processors all the time. One
    /// thread asks exactly every 601 of its allocations; with several, the
    /// host is asked more often, never less.
    int32_t allocationsCounted() const { return tPoolThreadSlot.sinceCheck; }
    void countAllocation() { ++tPoolThreadSlot.sinceCheck; }
    void restartCount() { tPoolThreadSlot.sinceCheck = 0; }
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
/// Sets fastKey from the current pool, the flag and the pool's key, and
/// arms the caches bound under it; called after any of them changes.
void plxRefreshFastKey();
void plxForgetCurrentPool(BucketMemoryPool* pool);
