// Bucket pool: size classes, reuse order, the switch to a host pool and the
// release path through the allocator in the block header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testing/fresh_process.h"
#include "testing/test_services.h"
#include "kor/korpool.h"
#include "object/plxpool_module.h"
#include "object/plxpool_internal.h"
#include "object/poison.h"

namespace {

TEST(BucketPoolSizeClasses, GrantedCapacities) {
    struct Row {
        int32_t size;
        int32_t capacity;
    } rows[] = {
        {1, 4},         {4, 4},          {5, 8},           {8192, 8192},     {8193, 16384},
        {32768, 32768}, {65537, 131072}, {262144, 262144}, {262145, 262145},  // above the limit: direct
    };
    for (const Row& row : rows) {
        int32_t capacity = 0;
        void* block = plxPoolAlloc(row.size, &capacity);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(capacity, row.capacity) << "size " << row.size;
        std::memset(block, 0xAB, static_cast<size_t>(capacity));  // the whole grant is usable
        plxPoolFree(capacity, &block);
        EXPECT_EQ(block, nullptr);
    }
}

KOR_FRESH_TEST(BucketPoolSizeClasses, LargestClassGrowsTheBucketArray) {
    int32_t capacity = 0;
    void* block = plxPoolAlloc(1, &capacity);
    BucketMemoryPool* pool = plxCurrentPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->bucketCapacity(), 2050);
    int32_t index = 0;
    int32_t classCapacity = 0;
    ASSERT_TRUE(pool->sizeClass(262144, &index, &classCapacity));
    EXPECT_EQ(index, 2052);
    void* big = plxPoolAlloc(262144, &capacity);
    EXPECT_EQ(pool->bucketCapacity(), 4100);
    plxPoolFree(capacity, &big);
    EXPECT_NE(pool->bucket(2052), nullptr);
    plxPoolFree(4, &block);
}

TEST(BucketPoolReuse, SameClassComesBackLastInFirstOut) {
    int32_t c1 = 0;
    int32_t c2 = 0;
    void* a = plxPoolAlloc(20, &c1);
    void* b = plxPoolAlloc(19, &c2);
    void* const firstA = a;
    void* const firstB = b;
    plxPoolFree(c1, &a);
    plxPoolFree(c2, &b);
    int32_t c = 0;
    void* again = plxPoolAlloc(18, &c);
    EXPECT_EQ(again, firstB);  // last returned, first reused
    EXPECT_EQ(c, 20);
    void* againToo = plxPoolAlloc(17, &c);
    EXPECT_EQ(againToo, firstA);
    plxPoolFree(c, &again);
    plxPoolFree(c, &againToo);
}

TEST(BucketPoolRelease, RefusesNullBlockAndZeroCapacity) {
    int32_t capacity = 0;
    void* block = plxPoolAlloc(8, &capacity);
    void* const original = block;
    plxPoolFree(0, &block);
    EXPECT_EQ(block, original);
    void* none = nullptr;
    plxPoolFree(8, &none);
    EXPECT_FALSE(plxCurrentPool()->deallocate(0, &block));
    EXPECT_FALSE(plxCurrentPool()->deallocate(8, &none));
    EXPECT_EQ(block, original);
    plxPoolFree(capacity, &block);
}

KOR_FRESH_TEST(BucketPoolRelease, DisabledPoolServesAndFreesDirectly) {
    int32_t capacity = 0;
    void* warm = plxPoolAlloc(8, &capacity);
    plxPoolFree(capacity, &warm);
    BucketMemoryPool* pool = plxCurrentPool();
    pool->setEnabled(false);
    EXPECT_LT(pool->largeLimit(), 0);
    void* block = plxPoolAlloc(10, &capacity);
    EXPECT_EQ(capacity, 10);
    plxPoolFree(capacity, &block);
    EXPECT_EQ(pool->bucket(2), nullptr);  // nothing was filed under the 12-byte class
    pool->setEnabled(false);              // already off: no change
    EXPECT_LT(pool->largeLimit(), 0);
    pool->setEnabled(true);
    EXPECT_EQ(pool->largeLimit(), 0x40000);
}

TEST(BucketPoolHeader, FreedWithoutPoolThroughTheRecordedAllocator) {
    // A pool of our own that is then destroyed leaves no current pool; blocks
    // made by it must still be freeable through their header.
    int32_t capacity = 0;
    void* block = plxPoolAlloc(40, &capacity);
    void* owner = nullptr;
    std::memcpy(&owner, static_cast<char*>(block) - 8, sizeof owner);
    EXPECT_EQ(owner, plxBlockOwner());
    BucketMemoryPool* pool = plxCurrentPool();
    pool->release();  // the allocator's own reference: the pool is destroyed
    EXPECT_EQ(plxCurrentPool(), nullptr);
    plxPoolFree(capacity, &block);
    EXPECT_EQ(block, nullptr);
}

#ifdef KOR_HAS_ASAN
// Reads a byte of memory the test has given back.
char readFreed(const void* block, size_t offset) { return static_cast<const volatile char*>(block)[offset]; }
#endif

// Free blocks are poisoned wherever they wait, in the thread's cache or in
// a list, so that AddressSanitizer reports a use after free; taken again,
// they are usable to their last byte.
TEST(BucketPoolPoison, UseOfAFreedBlockIsReportedUnderAddressSanitizer) {
#ifndef KOR_HAS_ASAN
    GTEST_SKIP() << "only a build with AddressSanitizer sees it (make sanitize)";
#else
    struct Row {
        int32_t size;
        size_t offset;
        const char* where;
    } rows[] = {
        {16, 0, "the thread's cache, the link"},         {16, 15, "the thread's cache, the last byte"},
        {512, 511, "the largest cached class"},          {4, 0, "the thread's array of 4-byte blocks"},
        {2000, 1999, "a list (too large to be cached)"},
    };
    for (const Row& row : rows) {
        int32_t capacity = 0;
        void* block = plxPoolAlloc(row.size, &capacity);
        void* const address = block;
        plxPoolFree(capacity, &block);
        EXPECT_DEATH(readFreed(address, row.offset), "use-after-poison") << row.where;
        block = plxPoolAlloc(row.size, &capacity);
        EXPECT_EQ(block, address) << row.where;
        std::memset(block, 1, static_cast<size_t>(capacity));  // no report
        plxPoolFree(capacity, &block);
    }
#endif
}

class HostPoolSwitch : public ::testing::Test {
protected:
    kortest::TestServices& host = kortest::TestServices::instance();
};

KOR_FRESH_TEST_F(HostPoolSwitch, HostPoolOfferedAtFirstUseIsFinal) {
    BucketMemoryPool* hostPool = new BucketMemoryPool();  // becomes this module's current pool...
    plxMakeCurrentPool(nullptr);                          // ...so start from none again
    host.provider().offer("IBucketMemoryPool", hostPool);
    int32_t capacity = 0;
    void* block = plxPoolAlloc(8, &capacity);
    EXPECT_EQ(plxCurrentPool(), hostPool);
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 1);
    for (int i = 0; i < 700; ++i) {
        void* b = plxPoolAlloc(8, &capacity);
        plxPoolFree(capacity, &b);
    }
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 1);
    plxPoolFree(capacity, &block);
}

KOR_FRESH_TEST_F(HostPoolSwitch, OwnPoolAsksAgainEvery601AllocationsAndMovesItsBlocks) {
    int32_t capacity = 0;
    void* first = plxPoolAlloc(8, &capacity);  // allocation 1: own pool, host asked once
    BucketMemoryPool* own = plxCurrentPool();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 1);
    void* const pooledAddress = first;
    plxPoolFree(capacity, &first);  // filed in the own pool's 8-byte class

    // Allocations 2 to 601 do not ask; the call that finds the counter above
    // 600 (the 602nd) asks once.
    int32_t c = 0;
    for (int i = 2; i <= 601; ++i) {
        void* b = plxPoolAlloc(100, &c);
        plxPoolFree(c, &b);
    }
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 1);

    BucketMemoryPool* hostPool = new BucketMemoryPool();  // becomes this module's current pool...
    plxMakeCurrentPool(own);                              // ...so put ours back
    host.provider().offer("IBucketMemoryPool", hostPool);

    void* b = plxPoolAlloc(100, &c);
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 2);
    EXPECT_EQ(plxCurrentPool(), hostPool);
    ASSERT_NE(hostPool->bucket(1), nullptr);  // the 8-byte class moved over
    EXPECT_EQ(hostPool->bucket(1)->entries[hostPool->bucket(1)->count].block, pooledAddress);
    plxPoolFree(c, &b);

    for (int i = 0; i < 700; ++i) {
        void* x = plxPoolAlloc(8, &c);
        plxPoolFree(c, &x);
    }
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 2);  // never asked again
}

}  // namespace
