// bucketmemorypool.cpp - size-class free lists behind the small-block
// allocator, and the allocator object whose address every block carries.
#include <cstring>
#include <new>

#include "kor/korpool.h"
#include "object/plxpool_module.h"
#include "kor/plxalloc.h"
#include "object/plxpool_internal.h"
#include "object/poison.h"
#include "object/pool_thread_cache.h"
#include "object/poollock.h"

namespace {

constexpr int32_t kHeaderBytes = 8;
constexpr int32_t kInitialBuckets = 2050;
constexpr int32_t kInitialFreeList = 9;
constexpr int32_t kGranularityShift = 2;  // granularity 4

void* headerOwner(void* payload) {
    void* owner = nullptr;
    std::memcpy(&owner, static_cast<char*>(payload) - kHeaderBytes, sizeof owner);
    return owner;
}

void* newBlock(int32_t payloadBytes) {
    void* raw = nullptr;
    plxMalloc(&raw, 1, payloadBytes + kHeaderBytes);
    void* owner = plxBlockOwner();
    std::memcpy(raw, &owner, sizeof owner);
    return static_cast<char*>(raw) + kHeaderBytes;
}

#if defined(KOR_ABI_BRIDGED)
// Blocks of every module carry an allocator in the host compiler's layout:
// one table pointer, slot 0 the deleting destructor, slot 1 freeBlock(raw).
// This module's is a static object standing for its BucketMemoryAllocator.
struct MsAllocator {
    const void* const* vftable;
};

void* msAllocatorDestroy(void* self, unsigned) { return self; }  // static: never deleted
void msAllocatorFreeBlock(void*, void* raw) { plxBucketAllocator()->freeBlock(raw); }

const void* const kMsAllocatorTable[] = {
    nullptr,  // where the host's compiler keeps its type information
    reinterpret_cast<const void*>(&msAllocatorDestroy),
    reinterpret_cast<const void*>(&msAllocatorFreeBlock),
};
const MsAllocator gMsAllocator = {kMsAllocatorTable + 1};

void freeThroughHeader(void* payload) {
    void* owner = headerOwner(payload);
    auto freeBlock = reinterpret_cast<void (*)(void*, void*)>((*static_cast<void* const* const*>(owner))[1]);
    freeBlock(owner, static_cast<char*>(payload) - kHeaderBytes);
}
#else
void freeThroughHeader(void* payload) {
    static_cast<BucketMemoryAllocator*>(headerOwner(payload))->freeBlock(static_cast<char*>(payload) - kHeaderBytes);
}
#endif

}  // namespace

void plxFreeBlockThroughHeader(void* payload) { freeThroughHeader(payload); }

namespace {

// Doubles from max(capacity, 1) until `index` fits; new entries are zero.
// Rare, and kept out of line so that the fast paths which test for it stay
// small.
template <typename T>
__attribute__((noinline, cold)) void growToIndex(T** array, int32_t* capacity, int32_t index) {
    if (index < *capacity) return;
    int32_t fresh = *capacity < 1 ? 1 : *capacity;
    while (fresh <= index) fresh *= 2;
    *capacity = plxRealloc(array, *capacity, fresh);
}

BucketMemoryPool::FreeList* newFreeList() {
    BucketMemoryPool::FreeList* list = nullptr;
    plxMalloc(&list, 1);
    list->capacity = kInitialFreeList;
    plxMalloc(&list->entries, kInitialFreeList);
    std::memset(list->entries, 0, sizeof(BucketMemoryPool::FreeEntry) * kInitialFreeList);
    list->count = 0;
    return list;
}

void appendEntry(BucketMemoryPool::FreeList* list, const BucketMemoryPool::FreeEntry& entry) {
    ++list->count;
    if (list->count >= list->capacity) growToIndex(&list->entries, &list->capacity, list->count);
    list->entries[list->count] = entry;
}

void freeList(BucketMemoryPool::FreeList* list) {
    plxFree(list->entries);
    plxFree(list);
}

alignas(BucketMemoryAllocator) unsigned char gAllocatorStorage[sizeof(BucketMemoryAllocator)];

}  // namespace

BucketMemoryAllocator* plxBucketAllocator() {
    // Never destroyed: blocks may be freed through it until the process ends.
    static BucketMemoryAllocator* allocator = new (gAllocatorStorage) BucketMemoryAllocator();
    return allocator;
}

void* plxBlockOwner() {
#if defined(KOR_ABI_BRIDGED)
    return const_cast<MsAllocator*>(&gMsAllocator);
#else
    return plxBucketAllocator();
#endif
}

void BucketMemoryAllocator::freeBlock(void* raw) {
    PlatformCriticalSectionLock hold(poolLock());
    plxFree(raw);
}

BucketMemoryPool::BucketMemoryPool() {
    plxMalloc(&buckets_, kInitialBuckets);
    std::memset(buckets_, 0, sizeof(FreeList*) * kInitialBuckets);
    bucketCapacity_ = kInitialBuckets;
    cacheKey_ = plxNewCacheKey();
    plxMakeCurrentPool(this);
}

BucketMemoryPool::~BucketMemoryPool() {
    {
        // Blocks cached by threads for this pool come back to be purged.
        PlatformCriticalSectionLock hold(poolLock());
        PoolThreadCaches::forget(this);
    }
    purge();
    plxFree(buckets_);
    buckets_ = nullptr;
    bucketCapacity_ = 0;
    plxForgetCurrentPool(this);
}

void BucketMemoryPool::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"BucketMemoryPool", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IBucketMemoryPool", static_cast<IBucketMemoryPool*>(this), KorListing::kInterface},
                   });
}

bool BucketMemoryPool::sizeClass(int32_t size, int32_t* index, int32_t* classCapacity) const {
    if (size > largeLimit_) return false;
    if (size <= smallLimit_) {
        // The granularity is a power of two: a shift spares a division on
        // every allocation and release.
        *index = size > 0 ? (size - 1) >> kGranularityShift : 0;
        *classCapacity = (*index + 1) << kGranularityShift;
        return true;
    }
    int32_t i = (smallLimit_ - 1) / granularity_;
    int32_t cap = smallLimit_;
    while (cap < size) {
        cap *= 2;
        ++i;
    }
    *index = i;
    *classCapacity = cap;
    return true;
}

inline BucketMemoryPool::FreeList*& BucketMemoryPool::bucketSlot(int32_t index) {
    if (__builtin_expect(index >= bucketCapacity_, 0)) growToIndex(&buckets_, &bucketCapacity_, index);
    return buckets_[index];
}

// The fast paths below keep everything rare (a new block, a new or growing
// list, a large class) out of line, so that reusing a pooled block costs a
// few loads and stores inside the lock.
#define KOR_HOT inline __attribute__((always_inline))
#define KOR_COLD __attribute__((noinline))

namespace {

KOR_COLD void* newSizedBlock(int32_t bytes, int32_t* capacity) {
    *capacity = bytes;
    return newBlock(bytes);
}

// The 4-byte class of a thread's cache.
void* takeTiny(PoolThreadCache* cache, int32_t* capacity) {
    void* block = cache->tiny[--cache->tinyCount];
    korUnpoison(block, 4);
    *capacity = 4;
    return block;
}

void fileTiny(PoolThreadCache* cache, void** block) {
    korPoison(*block, 4);
    cache->tiny[cache->tinyCount++] = *block;
    *block = nullptr;
}

KOR_COLD void appendSlow(BucketMemoryPool::FreeList*& list, const BucketMemoryPool::FreeEntry& entry) {
    if (!list) list = newFreeList();
    appendEntry(list, entry);
}

}  // namespace

void BucketMemoryPool::fileListed(int32_t index, int32_t classCapacity, void* block) {
    FreeList*& list = bucketSlot(index);
    const FreeEntry entry{classCapacity, block};
    if (list && list->count + 1 < list->capacity)
        list->entries[++list->count] = entry;
    else
        appendSlow(list, entry);
}

void* BucketMemoryPool::takeListed(int32_t index) {
    FreeList* list = bucketSlot(index);
    if (!list) return nullptr;
    while (list->count > 0) {
        const FreeEntry entry = list->entries[list->count--];
        if (entry.block) return entry.block;
    }
    return nullptr;
}

// The whole request under the lock: every case the fast paths leave to it
// (the thread's cache empty, unbound or missing, a class the caches do not
// hold, pooling switched off, a new block).
KOR_COLD void* BucketMemoryPool::allocateSlow(int32_t size, int32_t* capacity) {
    const bool tiny = tinySize(size) && largeLimit_ > 0;
    if (tiny) {
        // The 4-byte class from the thread's array, still without the lock.
        PoolThreadCache* cache = tPoolThreadSlot.cache;
        if (cache->key.load(std::memory_order_relaxed) == cacheKey_ && cache->tinyCount > 0)
            return takeTiny(cache, capacity);
    }
    PlatformCriticalSectionLock hold(poolLock());
    int32_t index = 0;
    int32_t classCapacity = 0;
    if (!sizeClass(size, &index, &classCapacity)) return newSizedBlock(size, capacity);
    if (tiny) {
        if (PoolThreadCache* cache = PoolThreadCaches::bind(this)) {
            if (cache->tinyCount > 0 || PoolThreadCaches::refillTiny(cache) > 0) return takeTiny(cache, capacity);
            return newSizedBlock(classCapacity, capacity);
        }
    }
    if (cachedSize(size)) {
        if (PoolThreadCache* cache = PoolThreadCaches::bind(this)) {
            if (cache->heads[index] || PoolThreadCaches::refill(cache, index) > 0) {
                void* block = cache->heads[index];
                korUnpoison(block, static_cast<size_t>(classCapacity));
                cache->heads[index] = cachedNext(block);
                ++cache->room[index];
                *capacity = classCapacity;
                return block;
            }
            return newSizedBlock(classCapacity, capacity);
        }
    }
    if (void* block = takeListed(index)) {
        korUnpoison(block, static_cast<size_t>(classCapacity));
        *capacity = classCapacity;
        return block;
    }
    return newSizedBlock(classCapacity, capacity);
}

KOR_COLD void BucketMemoryPool::fileSlow(int32_t capacity, void** block) {
    if (!block || !*block || capacity == 0) return;
    int32_t index = 0;
    int32_t classCapacity = 0;
    if (!sizeClass(capacity, &index, &classCapacity)) {
        freeThroughHeader(*block);
        *block = nullptr;
        return;
    }
    const bool tiny = tinySize(capacity);
    if (tiny) {
        PoolThreadCache* cache = tPoolThreadSlot.cache;
        if (cache->key.load(std::memory_order_relaxed) == cacheKey_ && cache->tinyCount < kTinyDepth) {
            fileTiny(cache, block);
            return;
        }
    }
    PlatformCriticalSectionLock hold(poolLock());
    if (tiny) {
        if (PoolThreadCache* cache = PoolThreadCaches::bind(this)) {
            if (cache->tinyCount == kTinyDepth) PoolThreadCaches::spillTiny(cache);
            fileTiny(cache, block);
            return;
        }
    }
    korPoison(*block, static_cast<size_t>(classCapacity));
    if (cachedSize(capacity)) {
        if (PoolThreadCache* cache = PoolThreadCaches::bind(this)) {
            if (cache->room[index] == 0) PoolThreadCaches::spill(cache, index);
            korUnpoison(*block, sizeof(void*));
            setCachedNext(*block, cache->heads[index]);
            korPoison(*block, sizeof(void*));
            cache->heads[index] = *block;
            --cache->room[index];
            *block = nullptr;
            return;
        }
    }
    fileListed(index, classCapacity, *block);
    *block = nullptr;
}

namespace {

// The fast paths of both the pool's operations and the module's allocator:
// the calling thread's cache, known to be bound to a pool that caches, and
// a size it serves. Null, or false, when the class is empty, or full.
KOR_HOT void* takeCached(PoolThreadCache* cache, int32_t size, int32_t* capacity) {
    const size_t index = static_cast<uint32_t>(size - 1) >> kGranularityShift;
    void* block = cache->heads[index];
    if (__builtin_expect(block == nullptr, 0)) return nullptr;
    *capacity = static_cast<int32_t>((index + 1) << kGranularityShift);
    korUnpoison(block, static_cast<size_t>(*capacity));
    cache->heads[index] = cachedNext(block);
    ++cache->room[index];
    return block;
}

KOR_HOT bool fileCached(PoolThreadCache* cache, int32_t capacity, void** block) {
    const size_t index = static_cast<uint32_t>(capacity - 1) >> kGranularityShift;
    int16_t& room = cache->room[index];
    if (__builtin_expect(room <= 0, 0)) return false;
    --room;
    void* freed = *block;
    setCachedNext(freed, cache->heads[index]);
    korPoison(freed, (index + 1) << kGranularityShift);
    cache->heads[index] = freed;
    *block = nullptr;
    return true;
}

}  // namespace

// No lock and no call on the way to a cached block, so the fast paths save
// no registers; everything else starts over under the lock.
KOR_HOT void* BucketMemoryPool::allocateBlock(int32_t size, int32_t* capacity) {
    PoolThreadCache* cache = tPoolThreadSlot.cache;
    if (__builtin_expect(cache->key.load(std::memory_order_relaxed) == cacheKey_ && cachedSize(size), 1)) {
        if (void* block = takeCached(cache, size, capacity)) return block;
    } else if (size > kCachedBytes && size <= smallLimit_ && size <= largeLimit_) {
        // A class above the caches' with a pooled block: a few loads and
        // stores inside the lock.
        const int32_t index = (size - 1) >> kGranularityShift;
        PlatformCriticalSection& lock = poolLock();
        lock.enter();
        if (__builtin_expect(index < bucketCapacity_, 1)) {
            FreeList* list = buckets_[index];
            if (__builtin_expect(list != nullptr && list->count > 0, 1)) {
                const FreeEntry entry = list->entries[list->count];
                if (__builtin_expect(entry.block != nullptr, 1)) {
                    --list->count;
                    korUnpoison(entry.block, static_cast<size_t>(entry.capacity));
                    *capacity = entry.capacity;
                    lock.leave();
                    return entry.block;
                }
            }
        }
        lock.leave();
    }
    return allocateSlow(size, capacity);
}

KOR_HOT bool BucketMemoryPool::fileBlock(int32_t capacity, void** block) {
    if (!block || !*block || capacity == 0) return false;
    PoolThreadCache* cache = tPoolThreadSlot.cache;
    if (__builtin_expect(cache->key.load(std::memory_order_relaxed) == cacheKey_ && cachedSize(capacity), 1)) {
        if (fileCached(cache, capacity, block)) return true;
    } else if (capacity > kCachedBytes && capacity <= smallLimit_ && capacity <= largeLimit_) {
        // A class above the caches' whose list has room.
        const int32_t index = (capacity - 1) >> kGranularityShift;
        const int32_t classCapacity = (index + 1) << kGranularityShift;
        PlatformCriticalSection& lock = poolLock();
        lock.enter();
        if (__builtin_expect(index < bucketCapacity_, 1)) {
            FreeList* list = buckets_[index];
            if (__builtin_expect(list != nullptr && list->count + 1 < list->capacity, 1)) {
                korPoison(*block, static_cast<size_t>(classCapacity));
                list->entries[++list->count] = FreeEntry{classCapacity, *block};
                *block = nullptr;
                lock.leave();
                return true;
            }
        }
        lock.leave();
    }
    fileSlow(capacity, block);
    return true;
}

void* BucketMemoryPool::allocate(int32_t size, int32_t* capacity) { return allocateBlock(size, capacity); }

bool BucketMemoryPool::deallocate(int32_t capacity, void** block) { return fileBlock(capacity, block); }

bool BucketMemoryPool::purge() {
    {
        PlatformCriticalSectionLock hold(poolLock());
        PoolThreadCaches::flushMine(this);
    }
    for (int32_t i = 0; i < bucketCapacity_; ++i) {
        FreeList* list = buckets_[i];
        if (!list) continue;
        for (int32_t k = 1; k <= list->count; ++k) {
            FreeEntry& entry = list->entries[k];
            if (entry.block) {
                korUnpoison(entry.block, static_cast<size_t>(entry.capacity));
                freeThroughHeader(entry.block);
            }
            entry = FreeEntry{0, nullptr};
        }
        freeList(list);
        buckets_[i] = nullptr;
    }
    return true;
}

bool BucketMemoryPool::setEnabled(bool on) {
    if (on != (largeLimit_ >= 1)) {
        largeLimit_ = -largeLimit_;
        // Switched off, no thread's cache matches the pool any more, so every
        // request reaches the checks of the slow paths; back on, threads bind
        // afresh.
        PlatformCriticalSectionLock hold(poolLock());
        cacheKey_ = on && PoolThreadCaches::running() ? plxNewCacheKey() : kNoCacheKey;
        plxRefreshFastKey();
    }
    return true;
}

void BucketMemoryPool::stopCaching() {
    cacheKey_ = kNoCacheKey;
    plxRefreshFastKey();
}

void BucketMemoryPool::moveFreeBlocks(BucketMemoryPool* target) {
#if defined(KOR_ABI_BRIDGED)
    if (target->foreign_) {
        // Another module's pool is reached through its slots only.
        for (int32_t i = 0; i < bucketCapacity_; ++i) {
            FreeList* list = buckets_[i];
            if (!list) continue;
            for (int32_t k = 1; k <= list->count; ++k) {
                FreeEntry& entry = list->entries[k];
                if (!entry.block) continue;
                korUnpoison(entry.block, static_cast<size_t>(entry.capacity));
                target->deallocate(entry.capacity, &entry.block);
            }
            freeList(list);
            buckets_[i] = nullptr;
        }
        return;
    }
#endif
    for (int32_t i = 0; i < bucketCapacity_; ++i) {
        FreeList* list = buckets_[i];
        if (!list) continue;
        FreeList*& theirs = target->bucketSlot(i);
        if (theirs) {
            for (int32_t k = 1; k <= list->count; ++k) appendEntry(theirs, list->entries[k]);
            freeList(list);
        } else {
            theirs = list;
        }
        buckets_[i] = nullptr;
    }
}

namespace {

// Every 601st allocation of the own pool: asks the host for its pool first.
KOR_COLD void* allocateAfterHostCheck(int32_t size, int32_t* capacity) {
    PlxPoolState& state = gPlxPool;
    plxSwitchToHostPoolIfOffered();
    if (!state.usingOwnPool) return state.current->allocate(size, capacity);
    state.countAllocation();
    return state.current->allocate(size, capacity);
}

// A block to a pool other than this module's own, or to its allocator.
KOR_COLD void freeElsewhere(int32_t capacity, void** block) {
    PlxPoolState& state = gPlxPool;
    if (state.current)
        state.current->deallocate(capacity, block);
    else
        freeThroughHeader(*block);
    *block = nullptr;
}

// The general path of the module's allocator: every request the cached
// fast paths below leave to it.
KOR_COLD void* allocateGeneral(int32_t size, int32_t* capacity) {
    PlxPoolState& state = gPlxPool;
    if (state.usingOwnPool) {
        const int32_t counted = state.allocationsCounted();
        if (counted > kPlxHostCheckInterval) return allocateAfterHostCheck(size, capacity);
        tPoolThreadSlot.sinceCheck = counted + 1;
        return state.current->BucketMemoryPool::allocate(size, capacity);
    }
    if (!state.current) return plxFirstAllocation(size, capacity);
    return state.current->allocate(size, capacity);
}

KOR_COLD void freeGeneral(int32_t capacity, void** block) {
    if (!block || !*block || capacity <= 0) return;
    PlxPoolState& state = gPlxPool;
    // Both null the block whichever way they file it.
    if (state.usingOwnPool)
        state.current->BucketMemoryPool::deallocate(capacity, block);
    else
        freeElsewhere(capacity, block);
}

}  // namespace

// The module's own pool, cached: the slot, the counter and the block, with
// no call and no check of the pool on the way (the slot's armed cache is
// bound to it); the general path is a tail call. The 4-byte class and the
// empty cache of an unarmed slot hold no block and no room, so they fail
// the same tests as an empty or full class.
void* plxPoolAlloc(int32_t size, int32_t* capacity) {
    PoolThreadSlot& slot = tPoolThreadSlot;
    PoolThreadCache* cache = slot.fast.load(std::memory_order_relaxed);
    const uint32_t offset = static_cast<uint32_t>(size) - 1u;  // sizes below 1 wrap round
    if (__builtin_expect(offset < static_cast<uint32_t>(kCachedBytes), 1)) {
        const size_t index = offset >> kGranularityShift;
        void* block = cache->heads[index];
        if (__builtin_expect(block != nullptr && slot.sinceCheck <= kPlxHostCheckInterval, 1)) {
            *capacity = static_cast<int32_t>((index + 1) << kGranularityShift);
            korUnpoison(block, (index + 1) << kGranularityShift);
            cache->heads[index] = cachedNext(block);
            ++cache->room[index];
            ++slot.sinceCheck;
            return block;
        }
    }
    return allocateGeneral(size, capacity);
}

void plxPoolFree(int32_t capacity, void** block) {
    PoolThreadCache* cache = tPoolThreadSlot.fast.load(std::memory_order_relaxed);
    const uint32_t offset = static_cast<uint32_t>(capacity) - 1u;
    if (__builtin_expect(offset < static_cast<uint32_t>(kCachedBytes) && block != nullptr, 1)) {
        const size_t index = offset >> kGranularityShift;
        if (__builtin_expect(cache->room[index] > 0, 1)) {
            void* freed = *block;
            if (__builtin_expect(freed != nullptr, 1)) {
                setCachedNext(freed, cache->heads[index]);
                korPoison(freed, (index + 1) << kGranularityShift);
                cache->heads[index] = freed;
                *block = nullptr;
                --cache->room[index];
                return;
            }
        }
    }
    freeGeneral(capacity, block);
}
