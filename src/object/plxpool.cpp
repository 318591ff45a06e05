// plxpool.cpp - the global small-block allocator's choice of pool: the
// host's shared pool when it offers one, else a pool of this module that is
// exchanged for the host's as soon as the host offers it.
#include "kor/korptr.h"
#include "object/plxpool_module.h"
#include "object/plxpool_internal.h"
#include "object/poollock.h"

PlxPoolState gPlxPool;

namespace {

BucketMemoryPool* poolObject(IBucketMemoryPool* service) {
    void* object = nullptr;
    service->queryInterface("BucketMemoryPool", &object);
    return static_cast<BucketMemoryPool*>(object);
}

}  // namespace

void plxMakeCurrentPool(BucketMemoryPool* pool) { gPlxPool.current = pool; }
void plxForgetCurrentPool(BucketMemoryPool* pool) {
    if (gPlxPool.current != pool) return;
    // The allocator starts over at its next request, as at load.
    gPlxPool.current = nullptr;
    gPlxPool.usingOwnPool = false;
}

BucketMemoryPool* plxCurrentPool() { return gPlxPool.current; }

void plxSwitchToHostPoolIfOffered() {
    gPlxPool.allocationsSinceCheck.store(0, std::memory_order_relaxed);
    SPtr<IBucketMemoryPool> host;
    host.acquire();
    if (!host) return;
    gPlxPool.usingOwnPool = false;
    BucketMemoryPool* hostPool = poolObject(host.get());
    if (!hostPool || hostPool == gPlxPool.current) return;
    PlatformCriticalSectionLock hold(poolLock());
    BucketMemoryPool* own = gPlxPool.current;
    own->moveFreeBlocks(hostPool);
    own->release();
    gPlxPool.current = hostPool;
    hostPool->addRef();
}

void* plxFirstAllocation(int32_t size, int32_t* capacity) {
    SPtr<IBucketMemoryPool> host;
    host.acquire();
    BucketMemoryPool* hostPool = host ? poolObject(host.get()) : nullptr;
    if (hostPool) {
        gPlxPool.current = hostPool;
    } else {
        new BucketMemoryPool();  // makes itself current
        gPlxPool.usingOwnPool = true;
    }
    gPlxPool.current->addRef();
    // The service reference is given back only after the first block.
    void* block = gPlxPool.current->allocate(size, capacity);
    if (gPlxPool.usingOwnPool) gPlxPool.countAllocation();
    return block;
}

namespace {

// Destroyed after every other static of the module, since it is made first
// at load: by then no static of the module returns blocks to a pool.
struct OwnPoolDisposer {
    ~OwnPoolDisposer() {
        if (!gPlxPool.usingOwnPool || !gPlxPool.current) return;
        // The pool is this module's own and only the allocator holds it, so
        // it is deleted here rather than released through the host, which
        // may be gone when the process ends. Blocks still in use go back
        // through the allocator in their headers.
        BucketMemoryPool* own = gPlxPool.current;
        plxForgetCurrentPool(own);
        delete own;
    }
};

}  // namespace

void plxArmPoolDisposal() { static OwnPoolDisposer disposer; }

void plxReleaseHostPool() {
    if (gPlxPool.usingOwnPool || !gPlxPool.current) return;
    BucketMemoryPool* host = gPlxPool.current;
    plxForgetCurrentPool(host);
    host->release();
}
