// pool_thread_cache.cpp - the per-thread caches of the small-block pool:
// made on a thread's first cached request, given back when the thread ends
// or its pool goes, stopped when the module goes.
#include "object/pool_thread_cache.h"

#include <atomic>

#include "kor/plxalloc.h"
#include "object/plxpool_internal.h"
#include "object/poison.h"
#include "object/poollock.h"
#include "platform/thread_exit.h"

PoolThreadCache gNoPoolThreadCache;
__thread PoolThreadSlot tPoolThreadSlot KOR_POOL_TLS = {{&gNoPoolThreadCache}, &gNoPoolThreadCache, 0};

namespace {

// The cached classes are those of granularity 4.
constexpr int32_t classBytes(int32_t index) { return (index + 1) * 4; }

std::atomic<uint64_t> gLastKey{0};

// All under poolLock.
PoolThreadCache* gRegistry = nullptr;
PlatformThreadExitKey gThreadEnd;
bool gStopped = false;

void unlink(PoolThreadCache* cache) {
    if (cache->prev)
        cache->prev->next = cache->next;
    else
        gRegistry = cache->next;
    if (cache->next) cache->next->prev = cache->prev;
    cache->prev = cache->next = nullptr;
}

// The ending thread's cache goes back to its pool, then to the heap.
void threadEnds(void* value) {
    PlatformCriticalSectionLock hold(poolLock());
    if (gStopped) return;  // flushed already; the key is gone
    auto* cache = static_cast<PoolThreadCache*>(value);
    // The slot is reached afresh, as below: where thread-locals are emulated
    // it may have been made again by now.
    cache->slot = &tPoolThreadSlot;
    PoolThreadCaches::flush(cache);
    unlink(cache);
    if (tPoolThreadSlot.cache == cache) tPoolThreadSlot.cache = &gNoPoolThreadCache;
    plxFree(cache);
}

void* linkOf(void* block) {
    korUnpoison(block, sizeof(void*));
    void* next = cachedNext(block);
    korPoison(block, sizeof(void*));
    return next;
}

// Files the `n` newest blocks of a class into the pool's list, oldest of
// them first, so that the newest ends on the list's top.
void fileNewest(PoolThreadCache* cache, int32_t index, int32_t n) {
    void* batch[kMaxCacheDepth];
    void* block = cache->heads[index];
    for (int32_t k = 0; k < n; ++k) {
        batch[k] = block;
        block = linkOf(block);
    }
    for (int32_t k = n - 1; k >= 0; --k) PoolThreadCaches::fileListed(cache->pool, index, classBytes(index), batch[k]);
    cache->heads[index] = block;
    cache->room[index] += n;
}

PoolThreadCache* makeCache() {
    if (!gThreadEnd.made && !platformThreadExitKeyMake(&gThreadEnd, &threadEnds)) return nullptr;
    PoolThreadCache* cache = nullptr;
    plxMalloc(&cache, 1);
    std::memset(static_cast<void*>(cache), 0, sizeof *cache);
    for (int32_t index = 0; index < kCachedClasses; ++index)
        cache->room[index] = static_cast<int16_t>(cacheDepth(index));
    cache->slot = &tPoolThreadSlot;
    // Without the key's value the blocks would be lost when the thread ends.
    if (!platformThreadExitSet(gThreadEnd, cache)) {
        plxFree(cache);
        return nullptr;
    }
    cache->next = gRegistry;
    if (gRegistry) gRegistry->prev = cache;
    gRegistry = cache;
    tPoolThreadSlot.cache = cache;
    return cache;
}

}  // namespace

uint64_t plxNewCacheKey() { return gLastKey.fetch_add(1, std::memory_order_relaxed) + 1; }

bool PoolThreadCaches::running() { return !gStopped; }

void PoolThreadCaches::rearm(PoolThreadCache* cache) {
    const uint64_t key = cache->key.load(std::memory_order_relaxed);
    const bool fast = key != kNoCacheKey && key == gPlxPool.fastKey;
    cache->slot->fast.store(fast ? cache : &gNoPoolThreadCache, std::memory_order_relaxed);
}

void PoolThreadCaches::rearmAll() {
    // Once stopped, no cache is armed (stopping flushed them all), and the
    // slots of threads that ended since are gone with their threads.
    if (gStopped) return;
    for (PoolThreadCache* cache = gRegistry; cache; cache = cache->next) rearm(cache);
}

PoolThreadCache* PoolThreadCaches::bind(BucketMemoryPool* pool) {
    if (gStopped) return nullptr;
    PoolThreadCache* cache = tPoolThreadSlot.cache;
    if (cache == &gNoPoolThreadCache && !(cache = makeCache())) return nullptr;
    if (cache->pool != pool) {
        flush(cache);
        cache->pool = pool;
    }
    cache->key.store(pool->cacheKey_, std::memory_order_relaxed);
    rearm(cache);
    return cache;
}

void PoolThreadCaches::flush(PoolThreadCache* cache) {
    if (!cache->pool) return;
    for (int32_t index = 0; index < kCachedClasses; ++index) {
        const int32_t held = cacheDepth(index) - cache->room[index];
        if (held > 0) fileNewest(cache, index, held);
    }
    for (int32_t k = 0; k < cache->tinyCount; ++k) fileListed(cache->pool, 0, classBytes(0), cache->tiny[k]);
    cache->tinyCount = 0;
    cache->pool = nullptr;
    cache->key.store(0, std::memory_order_relaxed);
    rearm(cache);
}

void PoolThreadCaches::dispose(PoolThreadCache* cache) {
    if (!cache->pool) return;
    for (int32_t index = 0; index < kCachedClasses; ++index) {
        for (int32_t held = cacheDepth(index) - cache->room[index]; held > 0; --held) {
            void* block = cache->heads[index];
            cache->heads[index] = linkOf(block);
            korUnpoison(block, static_cast<size_t>(classBytes(index)));
            plxFreeBlockThroughHeader(block);
        }
        cache->room[index] = static_cast<int16_t>(cacheDepth(index));
    }
    for (int32_t k = 0; k < cache->tinyCount; ++k) {
        korUnpoison(cache->tiny[k], static_cast<size_t>(classBytes(0)));
        plxFreeBlockThroughHeader(cache->tiny[k]);
    }
    cache->tinyCount = 0;
    cache->pool = nullptr;
    cache->key.store(0, std::memory_order_relaxed);
    rearm(cache);
}

void PoolThreadCaches::spill(PoolThreadCache* cache, int32_t index) {
    fileNewest(cache, index, (cacheDepth(index) - cache->room[index]) / 2);
}

int32_t PoolThreadCaches::refill(PoolThreadCache* cache, int32_t index) {
    // The list's top is taken first and goes deepest: pushed back in the
    // reverse order, it ends on the cache's top, so reuse stays last in,
    // first out.
    void* taken[kCacheRefill];
    int32_t n = 0;
    const int32_t most = cache->room[index] < kCacheRefill ? cache->room[index] : kCacheRefill;
    while (n < most) {
        void* block = cache->pool->takeListed(index);
        if (!block) break;
        taken[n++] = block;
    }
    for (int32_t k = n - 1; k >= 0; --k) {
        korUnpoison(taken[k], sizeof(void*));
        setCachedNext(taken[k], cache->heads[index]);
        korPoison(taken[k], sizeof(void*));
        cache->heads[index] = taken[k];
    }
    cache->room[index] -= n;
    return n;
}

int32_t PoolThreadCaches::refillTiny(PoolThreadCache* cache) {
    void* taken[kCacheRefill];
    int32_t n = 0;
    const int32_t room = kTinyDepth - cache->tinyCount;
    const int32_t most = room < kCacheRefill ? room : kCacheRefill;
    while (n < most) {
        void* block = cache->pool->takeListed(0);
        if (!block) break;
        taken[n++] = block;
    }
    for (int32_t k = n - 1; k >= 0; --k) cache->tiny[cache->tinyCount++] = taken[k];
    return n;
}

void PoolThreadCaches::spillTiny(PoolThreadCache* cache) {
    const int32_t keep = cache->tinyCount / 2;
    for (int32_t k = keep; k < cache->tinyCount; ++k) fileListed(cache->pool, 0, classBytes(0), cache->tiny[k]);
    cache->tinyCount = keep;
}

void PoolThreadCaches::flushMine(BucketMemoryPool* pool) {
    PoolThreadCache* cache = tPoolThreadSlot.cache;
    if (cache->pool == pool) flush(cache);
}

void PoolThreadCaches::forget(BucketMemoryPool* pool) {
    for (PoolThreadCache* cache = gRegistry; cache; cache = cache->next)
        if (cache->pool == pool) flush(cache);
}

void plxStopThreadCaches(BucketMemoryPool* going) {
    PlatformCriticalSectionLock hold(poolLock());
    if (gStopped) return;
    gStopped = true;
    platformThreadExitKeyDelete(&gThreadEnd);
    for (PoolThreadCache* cache = gRegistry; cache; cache = cache->next) {
        if (going && cache->pool == going)
            PoolThreadCaches::dispose(cache);
        else
            PoolThreadCaches::flush(cache);
    }
    PoolThreadCache* mine = tPoolThreadSlot.cache;
    if (mine != &gNoPoolThreadCache) {
        unlink(mine);
        tPoolThreadSlot.cache = &gNoPoolThreadCache;
        plxFree(mine);
    }
    // Other threads' caches hold no key now; the current pool takes one
    // that none is given, since no cache is bound any more.
    if (BucketMemoryPool* current = gPlxPool.current) current->stopCaching();
    plxRefreshFastKey();
}
