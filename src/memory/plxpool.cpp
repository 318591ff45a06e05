// plxpool.cpp - the global small-block allocator: picks the current pool and
// switches to the host's shared pool once the host offers one.
#include <cstring>

#include "kor/korpool.h"
#include "kor/korptr.h"
#include "memory/plxpool_internal.h"
#include "memory/poollock.h"

namespace {

BucketMemoryPool* gCurrentPool = nullptr;
bool gUsingOwnPool = false;
// Counted only while the own pool serves. The test is "greater than", so after 601 counted
// allocations the 602nd asks the host first, and the count restarts from 0.
int32_t gAllocationsSinceCheck = 0;

// The own pool asks the host again after this many allocations.
constexpr int32_t kHostCheckInterval = 600;

BucketMemoryPool* poolObject(IBucketMemoryPool* service) {
    void* object = nullptr;
    service->queryInterface("BucketMemoryPool", &object);
    return static_cast<BucketMemoryPool*>(object);
}

// With no host pool on offer, only the count is reset and the own pool carries on for another
// interval.
void switchToHostPoolIfOffered() {
    gAllocationsSinceCheck = 0;
    SPtr<IBucketMemoryPool> host;
    host.acquire();
    if (!host) return;
    gUsingOwnPool = false;
    BucketMemoryPool* hostPool = poolObject(host.get());
    if (!hostPool || hostPool == gCurrentPool) return;
    PlatformCriticalSectionLock hold(poolLock());
    BucketMemoryPool* own = gCurrentPool;
    // Free blocks move out before the release, which may destroy the own pool and everything still
    // listed in it.
    own->moveFreeBlocks(hostPool);
    own->release();
    gCurrentPool = hostPool;
    hostPool->addRef();
}

}  // namespace

void plxMakeCurrentPool(BucketMemoryPool* pool) { gCurrentPool = pool; }
void plxForgetCurrentPool(BucketMemoryPool* pool) {
    // The comparison keeps a dying pool from clearing the slot once another pool has taken it.
    if (gCurrentPool == pool) gCurrentPool = nullptr;
}

BucketMemoryPool* plxCurrentPool() { return gCurrentPool; }

void* plxPoolAlloc(int32_t size, int32_t* capacity) {
    if (gUsingOwnPool && gAllocationsSinceCheck > kHostCheckInterval) switchToHostPoolIfOffered();

    SPtr<IBucketMemoryPool> host;
    if (!gCurrentPool) {
        host.acquire();
        BucketMemoryPool* hostPool = host ? poolObject(host.get()) : nullptr;
        if (hostPool) {
            gCurrentPool = hostPool;
        } else {
            new BucketMemoryPool();  // makes itself current
            gUsingOwnPool = true;
        }
        // This reference belongs to the slot, whichever pool fills it; for the own pool,
        // switchToHostPoolIfOffered gives it back.
        gCurrentPool->addRef();
    }
    void* block = gCurrentPool->allocate(size, capacity);
    if (gUsingOwnPool) ++gAllocationsSinceCheck;
    return block;
}

void plxPoolFree(int32_t capacity, void** block) {
    if (!block || !*block || capacity <= 0) return;
    if (gCurrentPool) {
        gCurrentPool->deallocate(capacity, block);
    } else {
        // With no current pool, the block finds its own way home: the 8 bytes before it hold its
        // allocator's address, and freeBlock takes the start of that header.
        char* raw = static_cast<char*>(*block) - 8;
        BucketMemoryAllocator* owner = nullptr;
        std::memcpy(&owner, raw, sizeof owner);
        owner->freeBlock(raw);
    }
    *block = nullptr;
}
