// korpool.h - the small-block allocator behind every text buffer.
//
// Blocks carry, in the 8 bytes before the payload, the address of the
// BucketMemoryAllocator that can free them, so a block can be released by
// whichever module holds it, as long as the module of that allocator is
// loaded. Requests are served from a BucketMemoryPool: the host's shared pool
// when it offers one, else a pool of this module that is exchanged for the
// host's as soon as the host offers it.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

/// Frees raw blocks (header address) with the runtime's free, under poolLock.
class BucketMemoryAllocator {
public:
    virtual ~BucketMemoryAllocator() = default;
    virtual void freeBlock(void* raw);
};

/// The interface under which a host offers its pool. It declares nothing of
/// its own: holders reach the pool through queryInterface("BucketMemoryPool"),
/// which must give a BucketMemoryPool of this library (new BucketMemoryPool()
/// makes one, and makes it the host module's own pool too). Optional: the
/// plug-in switches to it within 600 allocations of its being offered and
/// holds a reference until unload; until then, or without it, the plug-in
/// uses a pool of its own, whose blocks must not outlive its library.
class IBucketMemoryPool : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IBucketMemoryPool";
};

#if defined(KOR_ABI_BRIDGED)
/// Tag of the constructor that the boundary layer's proxy of another
/// module's pool uses: it makes no free lists and does not become current.
enum KorForeignPoolTag { KorForeignPool };
#endif

/// Size-class free lists with last-in-first-out reuse.
class BucketMemoryPool : public virtual IBucketMemoryPool {
public:
    struct FreeEntry {
        int32_t capacity;
        void* block;
    };
    /// 1-based array of entries (index 0 unused), from guarded allocation.
    struct FreeList {
        int32_t capacity;
        FreeEntry* entries;
        int32_t count;
    };

    /// Makes itself the module's current pool.
    BucketMemoryPool();
    ~BucketMemoryPool() override;

    virtual bool purge();
    /// A payload of at least `size` bytes; `*capacity` receives the usable size.
    virtual void* allocate(int32_t size, int32_t* capacity);
    /// Files `*block` under the class of `capacity` and nulls it; false for a
    /// null block or capacity 0.
    virtual bool deallocate(int32_t capacity, void** block);
    virtual bool setEnabled(bool on);

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "BucketMemoryPool"; }

    /// Size class of a request: bucket index and class capacity.
    bool sizeClass(int32_t size, int32_t* index, int32_t* classCapacity) const;
    /// Moves every free list of this pool into `target` (caller holds poolLock).
    void moveFreeBlocks(BucketMemoryPool* target);

    int32_t bucketCapacity() const { return bucketCapacity_; }
    FreeList* bucket(int32_t index) const { return index < bucketCapacity_ ? buckets_[index] : nullptr; }
    int32_t largeLimit() const { return largeLimit_; }
    /// The key under which threads cache this pool's blocks; changes when
    /// it stops caching.
    uint64_t cacheKey() const { return cacheKey_; }
    /// No thread caches blocks for it any more (the caches are stopped).
    void stopCaching();

#if defined(KOR_ABI_BRIDGED)
protected:
    /// A pool of another module, reached only through its slots.
    explicit BucketMemoryPool(KorForeignPoolTag) : foreign_(true) {}
#endif

private:
    friend void* plxPoolAlloc(int32_t size, int32_t* capacity);
    friend void plxPoolFree(int32_t capacity, void** block);
    friend class PoolThreadCaches;  // the per-thread caches in front of the lists
    // The bodies of allocate and deallocate, which the module's allocator
    // calls directly while its own pool is current.
    void* allocateBlock(int32_t size, int32_t* capacity);
    bool fileBlock(int32_t capacity, void** block);
    void* allocateSlow(int32_t size, int32_t* capacity);
    void fileSlow(int32_t capacity, void** block);
    FreeList*& bucketSlot(int32_t index);
    // One free block of a small class onto, or off, its list (poolLock held).
    void fileListed(int32_t index, int32_t classCapacity, void* block);
    void* takeListed(int32_t index);

    FreeList** buckets_ = nullptr;
    int32_t bucketCapacity_ = 0;
    int32_t granularity_ = 4;
    int32_t smallLimit_ = 8192;
    int32_t largeLimit_ = 0x40000;
    uint64_t cacheKey_ = ~uint64_t{0};  // none until the constructor gives one
#if defined(KOR_ABI_BRIDGED)
    bool foreign_ = false;
#endif
};

/// A block of at least `size` bytes from the current pool.
void* plxPoolAlloc(int32_t size, int32_t* capacity);
/// Returns `*block` to the current pool, or to the allocator in its header
/// when there is none; nothing for a null block or a capacity below 1.
void plxPoolFree(int32_t capacity, void** block);
