// pool_thread_cache.h - a cache of free blocks per thread in front of a
// pool's free lists, so that the lock is taken only to refill or give back
// a batch.
//
// A cache serves one pool at a time, the one it is bound to, and holds that
// pool's key. A pool's key is unique for the life of the process and changes
// when the pool stops caching (pooling switched off, the caches stopped), so
// a cache whose key matches the pool's is bound to it and may be used
// without the lock. The owner thread alone touches its slot and its cache's
// blocks; everything else about a cache (its key and pool, its place in the
// registry) changes under poolLock, and another thread touches a cache only
// while that cache's pool is being destroyed (nobody may use a pool then) or
// the caches are stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "kor/korpool.h"

/// Classes up to this size are cached: the short texts that come and go. A
/// cached block of 8 bytes or more holds the link to the next in its first
/// 8 bytes; the 4-byte class, too small for a link, is kept in an array, and
/// reached from the slow paths (before they take the lock).
constexpr int32_t kCachedBytes = 512;
constexpr int32_t kCachedClasses = kCachedBytes / 4;

/// A size the caches' lists serve (while pooling is on).
inline bool cachedSize(int32_t size) {
    return static_cast<uint32_t>(size - 5) < static_cast<uint32_t>(kCachedBytes - 4);
}
/// A size of the 4-byte class, which the caches keep in an array.
inline bool tinySize(int32_t size) { return static_cast<uint32_t>(size - 1) < 4u; }
constexpr int32_t kTinyDepth = 64;

/// The most blocks a cache keeps in the list of a class: about 16 KiB of
/// them, at least 32 and at most kMaxCacheDepth; the newer half goes back
/// when it is full. None for the 4-byte class, whose list stays empty (its
/// blocks are in the array), so that the allocator's fast paths, which do
/// not tell it apart, find no block and no room there.
constexpr int32_t kMaxCacheDepth = 256;
static_assert(kMaxCacheDepth <= 32767, "a class's room is a 16-bit count");
constexpr int32_t cacheDepth(int32_t index) {
    const int32_t fits = 16384 / ((index + 1) * 4);
    return index == 0 ? 0 : fits < 32 ? 32 : fits > kMaxCacheDepth ? kMaxCacheDepth : fits;
}
/// How many blocks a refill takes from the pool's list at most.
constexpr int32_t kCacheRefill = 16;

/// A key no slot ever holds: that of a pool that does not cache.
constexpr uint64_t kNoCacheKey = ~uint64_t{0};

struct PoolThreadSlot;

struct PoolThreadCache {
    void* heads[kCachedClasses];  // per class, the last freed block, linked to the one before
    // Blocks each class may still take, at most kMaxCacheDepth. 16 bits,
    // since a compiler tests a short against 0 in memory where it loads a
    // wider count first.
    int16_t room[kCachedClasses];
    void* tiny[kTinyDepth];  // the 4-byte class, the last freed on top
    int32_t tinyCount;
    // The bound pool's key, 0 when unbound. Written by another thread only
    // when the pool goes or the caches stop, hence atomic (relaxed: a plain
    // load and store).
    std::atomic<uint64_t> key;
    BucketMemoryPool* pool;  // bound pool, or null
    PoolThreadSlot* slot;    // the owner thread's slot
    PoolThreadCache* prev;   // registry of the module's caches
    PoolThreadCache* next;
};

/// What a thread's slot points to before it has a cache of its own, and
/// while its cache may not serve the allocator's fast paths: a key no pool
/// has, no block and no room in any class. Nobody writes to it.
extern PoolThreadCache gNoPoolThreadCache;

struct PoolThreadSlot {
    /// The thread's cache while it is bound to the pool that the module's
    /// allocator serves from the caches (its fastKey), else
    /// gNoPoolThreadCache: the allocator's fast paths use it without any
    /// check, since every class of the empty one fails them. Set under
    /// poolLock whenever the cache's key or fastKey changes, by whichever
    /// thread changes it, hence atomic (relaxed: a plain load and store).
    std::atomic<PoolThreadCache*> fast;
    PoolThreadCache* cache;  // the thread's own, or gNoPoolThreadCache
    int32_t sinceCheck;      // the thread's allocations from its own pool since the host was asked
};

#if defined(__ELF__) && !defined(_WIN32)
// Three words in the static block: reached in one load even from a library
// loaded at run time, where the general model calls the resolver.
#define KOR_POOL_TLS __attribute__((tls_model("initial-exec")))
#else
#define KOR_POOL_TLS
#endif

/// The calling thread's slot. Declared with the compilers' own keyword,
/// which allows no constructor or destructor: reading it is a plain load,
/// and nothing of this module runs when a thread ends except through the
/// thread-end key, deleted before the module goes.
extern __thread PoolThreadSlot tPoolThreadSlot KOR_POOL_TLS;

/// The link a cached block holds in its first bytes.
inline void* cachedNext(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
inline void setCachedNext(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

/// What the pool's slow paths call, holding poolLock.
class PoolThreadCaches {
public:
    /// The calling thread's cache bound to `pool` (its blocks of another pool
    /// given back first); null when caches are stopped or none can be made.
    static PoolThreadCache* bind(BucketMemoryPool* pool);
    /// Files every block of `cache` into its pool's lists, in the order they
    /// would have been reused, and unbinds it.
    static void flush(PoolThreadCache* cache);
    /// Frees every block of `cache` through its header and unbinds it.
    static void dispose(PoolThreadCache* cache);
    /// Moves the newer half of a full class into the pool's list.
    static void spill(PoolThreadCache* cache, int32_t index);
    /// Takes up to kCacheRefill blocks of the class from the pool's list
    /// into the cache; the count taken.
    static int32_t refill(PoolThreadCache* cache, int32_t index);
    /// The same for the 4-byte class, and its give-back of the newer half.
    static int32_t refillTiny(PoolThreadCache* cache);
    static void spillTiny(PoolThreadCache* cache);
    /// The calling thread's cache, flushed, if it is bound to `pool`.
    static void flushMine(BucketMemoryPool* pool);
    /// Every cache bound to `pool`, which is being destroyed, flushed.
    static void forget(BucketMemoryPool* pool);
    /// One block onto the pool's list of its class.
    static void fileListed(BucketMemoryPool* pool, int32_t index, int32_t classCapacity, void* block) {
        pool->fileListed(index, classCapacity, block);
    }
    /// Whether caches are made and used at all.
    static bool running();
    /// Points the owner's slot at `cache` if its key is the allocator's
    /// fastKey, else at the empty cache; called whenever the key changes.
    static void rearm(PoolThreadCache* cache);
    /// The same for every cache, after fastKey changed.
    static void rearmAll();
};

/// A key no pool had before.
uint64_t plxNewCacheKey();

/// Stops the caches for good (the module is going): every cache is flushed
/// and unbound, the thread-end key deleted, and no cache made or used
/// afterwards. Other threads' caches stay allocated and registered, since
/// their slots still hold their address. The blocks of caches bound to
/// `going` (a pool about to be destroyed, or null) go straight back to
/// their allocators instead of into its lists, which could need memory.
void plxStopThreadCaches(BucketMemoryPool* going = nullptr);

/// Frees a pooled block through the allocator its header names.
void plxFreeBlockThroughHeader(void* payload);
