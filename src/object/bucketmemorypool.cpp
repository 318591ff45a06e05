// bucketmemorypool.cpp - size-class free lists behind the small-block
// allocator, and the allocator object whose address every block carries.
#include <cstring>
#include <new>

#include "kor/korpool.h"
#include "object/plxpool_module.h"
#include "kor/plxalloc.h"
#include "object/plxpool_internal.h"
#include "object/poison.h"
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
    plxMakeCurrentPool(this);
}

BucketMemoryPool::~BucketMemoryPool() {
    purge();
    plxFree(buckets_);
    buckets_ = nullptr;
    bucketCapacity_ = 0;
    plxForgetCurrentPool(this);
}

void BucketMemoryPool::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out, {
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

KOR_COLD void appendSlow(BucketMemoryPool::FreeList*& list, const BucketMemoryPool::FreeEntry& entry) {
    if (!list) list = newFreeList();
    appendEntry(list, entry);
}

}  // namespace

// The whole request under the lock: every case the fast paths below leave
// to it (a class not yet pooled or empty, a large class, a new block).
KOR_COLD void* BucketMemoryPool::allocateSlow(int32_t size, int32_t* capacity) {
    PlatformCriticalSectionLock hold(poolLock());
    int32_t index = 0;
    int32_t classCapacity = 0;
    if (!sizeClass(size, &index, &classCapacity)) return newSizedBlock(size, capacity);
    if (FreeList* list = bucketSlot(index)) {
        while (list->count > 0) {
            const FreeEntry entry = list->entries[list->count--];
            if (entry.block) {
                korUnpoison(entry.block, static_cast<size_t>(entry.capacity));
                *capacity = entry.capacity;
                return entry.block;
            }
        }
    }
    return newSizedBlock(classCapacity, capacity);
}

KOR_COLD void BucketMemoryPool::fileSlow(int32_t capacity, void** block) {
    int32_t index = 0;
    int32_t classCapacity = 0;
    if (!sizeClass(capacity, &index, &classCapacity)) {
        freeThroughHeader(*block);
        *block = nullptr;
        return;
    }
    PlatformCriticalSectionLock hold(poolLock());
    FreeList*& list = bucketSlot(index);
    korPoison(*block, static_cast<size_t>(classCapacity));
    if (list && list->count + 1 < list->capacity)
        list->entries[++list->count] = FreeEntry{classCapacity, *block};
    else
        appendSlow(list, FreeEntry{classCapacity, *block});
    *block = nullptr;
}

// Reusing the last block of a small class that is pooled already: no call
// on the way, so the fast path saves no registers. Everything else is the
// slow path's, which starts over under the lock (the lock is re-entrant and
// nothing was changed).
KOR_HOT void* BucketMemoryPool::allocateBlock(int32_t size, int32_t* capacity) {
    if (__builtin_expect(size > 0 && size <= smallLimit_ && size <= largeLimit_, 1)) {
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

// Filing a block of a small class whose list has room.
KOR_HOT bool BucketMemoryPool::fileBlock(int32_t capacity, void** block) {
    if (!block || !*block || capacity == 0) return false;
    if (__builtin_expect(capacity > 0 && capacity <= smallLimit_ && capacity <= largeLimit_, 1)) {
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

void* BucketMemoryPool::allocate(int32_t size, int32_t* capacity) {
    return allocateBlock(size, capacity);
}

bool BucketMemoryPool::deallocate(int32_t capacity, void** block) { return fileBlock(capacity, block); }

bool BucketMemoryPool::purge() {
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
    if (on != (largeLimit_ >= 1)) largeLimit_ = -largeLimit_;
    return true;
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

}  // namespace

// Both keep their slow paths as tail calls, so the own pool's reuse saves
// no registers.
void* plxPoolAlloc(int32_t size, int32_t* capacity) {
    PlxPoolState& state = gPlxPool;
    if (state.usingOwnPool) {
        if (__builtin_expect(state.allocationsCounted() > kPlxHostCheckInterval, 0))
            return allocateAfterHostCheck(size, capacity);
        state.countAllocation();
        return state.current->allocateBlock(size, capacity);
    }
    if (!state.current) return plxFirstAllocation(size, capacity);
    return state.current->allocate(size, capacity);
}

void plxPoolFree(int32_t capacity, void** block) {
    if (!block || !*block || capacity <= 0) return;
    PlxPoolState& state = gPlxPool;
    // fileBlock nulls the block whichever way it files it.
    if (__builtin_expect(state.usingOwnPool, 1))
        state.current->fileBlock(capacity, block);
    else
        freeElsewhere(capacity, block);
}
