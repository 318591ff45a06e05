// Identifiers, the identifier list and the prime-sized hash map.
#include <gtest/gtest.h>

#include <vector>

#include "kor/korcstring.h"
#include "kor/korhashmap.h"
#include "kor/korid.h"

namespace {

const KorID kSample(0xF79633B9, 0xA026, 0x451C, 0xB8, 0x9F, 0x2F, 0xF9, 0x17, 0xDC, 0xD0, 0xA0);

TEST(KorIDValue, EqualityCoversAllSixteenBytes) {
    KorID other(kSample);
    EXPECT_TRUE(other == kSample);
    other.data4[7] ^= 1;
    EXPECT_FALSE(other == kSample);
    KorID zero;
    uint8_t bytes[16];
    zero.toBytes(bytes);
    for (uint8_t b : bytes) EXPECT_EQ(b, 0);
}

TEST(KorIDValue, BinaryFormIsBigEndianFields) {
    const uint8_t expected[16] = {0xF7, 0x96, 0x33, 0xB9, 0xA0, 0x26, 0x45, 0x1C,
                                  0xB8, 0x9F, 0x2F, 0xF9, 0x17, 0xDC, 0xD0, 0xA0};
    uint8_t bytes[16];
    kSample.toBytes(bytes);
    EXPECT_EQ(0, memcmp(bytes, expected, 16));
    EXPECT_TRUE(KorID::fromBytes(expected) == kSample);
}

TEST(NextPrime, Table) {
    struct Row {
        uint32_t n;
        uint32_t prime;
    } rows[] = {
        {0, 2},
        {2, 3},
        {17, 37},
        {99, 131},
        {131, 257},
        {1073741826u, 1073741827u},
        {1073741827u, 2147483659u},
        {0xFFFFFFFFu, 2147483659u},
    };
    for (const Row& row : rows) EXPECT_EQ(nextPrime(row.n), row.prime) << row.n;
}

TEST(KorIDListGrowth, AppendDoublesAndAssignIsExact) {
    KorIDList list(20);
    EXPECT_EQ(list.capacity(), 21);
    for (uint32_t i = 1; i <= 20; ++i) list.append(KorID(i, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(list.capacity(), 21);
    list.append(KorID(21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(list.capacity(), 42);
    EXPECT_EQ(list.count(), 21);
    for (int32_t i = 1; i <= 21; ++i) EXPECT_EQ(list.at(i).data1, static_cast<uint32_t>(i));

    KorIDList copy(3);
    copy.assign(list);
    EXPECT_EQ(copy.capacity(), 22);
    EXPECT_EQ(copy.count(), 21);
    EXPECT_EQ(copy.at(21).data1, 21u);

    KorIDList empty(0);
    copy.assign(empty);
    EXPECT_EQ(copy.capacity(), 1);
    EXPECT_EQ(copy.count(), 0);
}

TEST(KorIDListGrowth, AppendingAnElementOfTheListItselfSurvivesTheGrowth) {
    // Each append below finds the slots full and frees the block its argument
    // lives in; the largest block is one the heap gives back to the system.
    for (int32_t capacity : {1, 2, 4, 16384}) {
        KorIDList list(capacity);
        for (int32_t i = 1; i <= capacity; ++i)
            list.append(KorID(0xA0u + static_cast<uint32_t>(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
        ASSERT_EQ(list.count() + 1, list.capacity());
        const KorID& first = list.slots()[1];
        list.append(first);
        ASSERT_EQ(list.count(), capacity + 1);
        EXPECT_EQ(list.at(capacity + 1), KorID(0xA1u, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)) << capacity;
    }
}

TEST(KorIDListGrowth, GrowAndCopyWithRequestedCapacity) {
    EXPECT_EQ(KorIDList::grow(10, 5), 10);
    EXPECT_EQ(KorIDList::grow(0, 5), 8);
    EXPECT_EQ(KorIDList::grow(3, 13), 24);
    KorIDList source(9);
    source.append(kSample);
    KorIDList smaller(source, 4);
    EXPECT_EQ(smaller.capacity(), 4);
    EXPECT_TRUE(smaller.slots()[1] == kSample);
    KorIDList same(source, 0);
    EXPECT_EQ(same.capacity(), 10);
    KorIDList larger(source, 50);
    EXPECT_EQ(larger.capacity(), 10);
}

using IDMap = KorHashMap<KorID, KorID::HashFunc>;

KorID idWith(uint32_t d1, uint8_t last = 0) { return KorID(d1, 0, 0, 0, 0, 0, 0, 0, 0, 0, last); }

TEST(KorHashMapBehaviour, InsertFindReplace) {
    IDMap map(17);
    EXPECT_FALSE(map.hasBuckets());
    map.rehash(37);  // before the first insertion: nothing, not even the count
    EXPECT_EQ(map.bucketCount(), 17u);
    int a = 0;
    int b = 0;
    map.findOrInsert(idWith(5)) = &a;
    EXPECT_TRUE(map.hasBuckets());
    EXPECT_EQ(map.findOrInsert(idWith(5)), &a);  // present: same slot, no new node
    map.findOrInsert(idWith(5)) = &b;
    EXPECT_EQ(map.count(), 1u);
    EXPECT_EQ(map.find(idWith(5))->value, &b);
    // Same data1, different data4: same bucket, different keys.
    map.findOrInsert(idWith(5, 1)) = &a;
    EXPECT_EQ(map.count(), 2u);
    uint32_t b1 = 0;
    uint32_t b2 = 0;
    map.find(idWith(5), &b1);
    map.find(idWith(5, 1), &b2);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(map.find(idWith(6)), nullptr);
    // The newer node heads the chain.
    EXPECT_TRUE(map.bucketHead(b1)->key == idWith(5, 1));
}

TEST(KorHashMapBehaviour, GrowthPoints) {
    struct Row {
        uint32_t initial;
        uint32_t lastBefore;  // the count that still fits
        uint32_t grown;
    } rows[] = {
        {5, 3, 11},  // 4 >= 4.0: reaching the threshold exactly grows the table
        {17, 13, 37},
        {131, 104, 257},
    };
    for (const Row& row : rows) {
        IDMap map(row.initial);
        for (uint32_t i = 1; i <= row.lastBefore; ++i) map.findOrInsert(idWith(i));
        EXPECT_EQ(map.bucketCount(), row.initial);
        map.findOrInsert(idWith(row.lastBefore + 1));
        EXPECT_EQ(map.bucketCount(), row.grown);
        for (uint32_t i = 1; i <= row.lastBefore + 1; ++i) EXPECT_NE(map.find(idWith(i)), nullptr) << i;
    }
}

TEST(KorHashMapBehaviour, IterationOrderAndRehashReversal) {
    IDMap map(17);
    // data1 3 and 20 share bucket 3 (20 mod 17); 1 is bucket 1.
    map.findOrInsert(idWith(3));
    map.findOrInsert(idWith(20));
    map.findOrInsert(idWith(1));
    std::vector<uint32_t> order;
    for (auto* n = map.first(); n; n = map.next(n)) order.push_back(n->key.data1);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 20, 3}));
    // Nodes that move into one new bucket come out reversed.
    IDMap chained(17);
    chained.findOrInsert(idWith(3));
    chained.findOrInsert(idWith(37 + 3));       // bucket 6 of 17, 3 of 37
    chained.findOrInsert(idWith(3 + 17 * 37));  // bucket 3 of 17 and of 37
    chained.rehash(37);
    order.clear();
    for (auto* n = chained.first(); n; n = chained.next(n)) order.push_back(n->key.data1);
    // Old bucket 3 holds [632, 3]; bucket 6 holds [40]. Each lands at the head
    // of new bucket 3 in turn: 632, then 3, then 40 -> 40, 3, 632.
    EXPECT_EQ(order, (std::vector<uint32_t>{40, 3, 632}));
    chained.clear();
    EXPECT_EQ(chained.count(), 0u);
    EXPECT_FALSE(chained.hasBuckets());
    EXPECT_EQ(chained.bucketCount(), 37u);
}

TEST(KorHashMapBehaviour, StringKeysTreatNullAsItsOwnKey) {
    KorHashMap<KorCString, KorCString::HashFunc> map(17);
    int x = 0;
    map.findOrInsert(KorCString()) = &x;
    EXPECT_NE(map.find(KorCString()), nullptr);
    EXPECT_EQ(map.find(KorCString("")), nullptr);
    map.findOrInsert(KorCString("abc"));
    EXPECT_NE(map.find(KorCString(KorCString::Borrow, "abc")), nullptr);
}

}  // namespace
