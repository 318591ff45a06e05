// plxpool.cpp - the global small-block allocator's choice of pool: the
// host's shared pool when it offers one, else a pool of this module that is
// exchanged for the host's as soon as the host offers it.
#include "kor/korptr.h"
#include "object/plxpool_module.h"
#include "object/plxpool_internal.h"
#include "object/pool_thread_cache.h"
#include "object/poollock.h"

PlxPoolState gPlxPool;

namespace {

BucketMemoryPool* poolObject(IBucketMemoryPool* service) {
    return korQuery<BucketMemoryPool>(service, "BucketMemoryPool");
}

}  // namespace

void plxRefreshFastKey() {
    // Under the lock, since the caches it arms or disarms are other
    // threads' too.
    PlatformCriticalSectionLock hold(poolLock());
    gPlxPool.fastKey = gPlxPool.usingOwnPool && gPlxPool.current ? gPlxPool.current->cacheKey() : kNoCacheKey;
    PoolThreadCaches::rearmAll();
}

void plxMakeCurrentPool(BucketMemoryPool* pool) {
    gPlxPool.current = pool;
    plxRefreshFastKey();
}
void plxForgetCurrentPool(BucketMemoryPool* pool) {
    if (gPlxPool.current != pool) return;
    // The allocator starts over at its next request, as at load.
    gPlxPool.current = nullptr;
    gPlxPool.usingOwnPool = false;
    plxRefreshFastKey();
}

BucketMemoryPool* plxCurrentPool() { return gPlxPool.current; }

void plxSwitchToHostPoolIfOffered() {
    gPlxPool.restartCount();
    SPtr<IBucketMemoryPool> host;
    host.acquire();
    if (!host) return;
    gPlxPool.usingOwnPool = false;
    plxRefreshFastKey();
    BucketMemoryPool* hostPool = poolObject(host.get());
    if (!hostPool || hostPool == gPlxPool.current) return;
    PlatformCriticalSectionLock hold(poolLock());
    BucketMemoryPool* own = gPlxPool.current;
    // What this thread cached for the own pool moves over with its lists.
    PoolThreadCaches::flushMine(own);
    own->moveFreeBlocks(hostPool);
    own->release();
    gPlxPool.current = hostPool;
    hostPool->addRef();
    plxRefreshFastKey();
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
    plxRefreshFastKey();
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
        // The module goes: no ending thread may call into it afterwards. The
        // own pool is deleted next, so its cached blocks are freed rather
        // than listed in it (listing may need memory, which may be short).
        plxStopThreadCaches(gPlxPool.usingOwnPool ? gPlxPool.current : nullptr);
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
