// Growth of KorList and KorHashMap watched through an element type that
// counts itself: at every growth point every element survives with its
// value, none is left alive or destroyed twice, and a table rebuild moves
// nodes, never values.
#include <gtest/gtest.h>

#include <cstdint>

#include "kor/korhashmap.h"
#include "kor/korlist.h"

namespace {

// Every live instance is counted; a destroyed one is marked so that a second
// destruction or a use after it shows.
struct Counted {
    static int64_t live;
    // Raised by the copy constructor and copy assignment only; moves leave it alone.
    static int64_t copies;
    static int64_t badDestructions;
    static void reset() { live = copies = badDestructions = 0; }

    static constexpr uint32_t kAlive = 0xA11FE;
    static constexpr uint32_t kDead = 0xDEAD;

    Counted() { ++live; }
    explicit Counted(int32_t v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) {
        ++live;
        ++copies;
    }
    Counted(Counted&& other) noexcept : value(other.value) { ++live; }
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++copies;
        return *this;
    }
    // Assignment neither creates nor ends an instance, so live stays as it is.
    Counted& operator=(Counted&& other) noexcept {
        value = other.value;
        return *this;
    }
    ~Counted() {
        if (state != kAlive) ++badDestructions;
        state = kDead;
        --live;
    }

    int32_t value = 0;
    // Every constructor starts it at kAlive and none takes it from the source, and assignment
    // leaves it alone, so it tells only of this object's own life.
    uint32_t state = kAlive;
};
int64_t Counted::live = 0;
int64_t Counted::copies = 0;
int64_t Counted::badDestructions = 0;

class Growth : public ::testing::Test {
protected:
    // The counters are static and shared by all tests, so each test has to start from zero.
    void SetUp() override { Counted::reset(); }
    // Runs after the test body, when the containers local to it are already destroyed; anything
    // still counted was leaked.
    void TearDown() override {
        EXPECT_EQ(Counted::live, 0) << "instances left alive";
        EXPECT_EQ(Counted::badDestructions, 0);
    }
};

TEST_F(Growth, EveryListGrowthKeepsEachElementAndLeavesNothingBehind) {
    {
        // The inner block destroys the list before the final count of live instances is taken.
        KorList<Counted> list;
        int32_t growths = 0;
        for (int32_t i = 1; i <= 300; ++i) {
            const int32_t before = list.capacity();
            list.append(Counted(i));
            if (list.capacity() != before) {
                ++growths;
                // Doubled from max(capacity, 1) until index i fits.
                EXPECT_EQ(list.capacity(), before < 1 ? 2 : before * 2) << i;
                for (int32_t k = 1; k <= i; ++k) ASSERT_EQ(list.at(k).value, k) << "after growth at " << i;
            }
            // The storage holds one instance per slot, no more.
            EXPECT_EQ(Counted::live, list.capacity()) << i;
        }
        // Elements are numbered from 1, so element i needs a capacity above i. Growth therefore
        // comes at i = 1, 2, 4 and so on up to 256, which is nine times.
        EXPECT_EQ(growths, 9);  // 1 -> 2 -> ... -> 512
        for (int32_t k = 1; k <= 300; ++k) ASSERT_EQ(list.at(k).value, k);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(Growth, AListAppendingItsOwnElementAtAGrowthPointCopiesItFirst) {
    for (int32_t capacity : {1, 2, 4, 64}) {
        KorList<Counted> list(capacity);
        for (int32_t i = 1; i < capacity; ++i) list.append(Counted(100 + i));
        // With capacity 1 the loop above adds nothing and there would be no element 1 to append.
        // This append grows the list to 2 and leaves it full again.
        if (capacity == 1) list.append(Counted(101));
        ASSERT_GE(list.count() + 1, list.capacity());
        // The argument lives in the storage that this append replaces, so its value must be taken
        // before the old slots go.
        list.append(list.at(1));
        EXPECT_EQ(list.last().value, 101) << capacity;
        EXPECT_EQ(list.last().state, Counted::kAlive);
    }
}

TEST_F(Growth, AListCopyAndPopKeepTheCountsRight) {
    {
        KorList<Counted> list;
        for (int32_t i = 1; i <= 10; ++i) list.append(Counted(i));
        KorList<Counted> copy(list);
        // A copy is sized to its content, ten elements plus slot 0, while the source has doubled
        // its way to 16. That makes 27 live instances in all.
        EXPECT_EQ(copy.capacity(), 11);
        EXPECT_EQ(Counted::live, list.capacity() + copy.capacity());
        copy.pop();
        EXPECT_EQ(copy.count(), 9);
        // Reads past the count but still inside the 11 slots. A popped slot holds a default value
        // and stays constructed, so live does not drop.
        EXPECT_EQ(copy.at(10).value, 0) << "a popped slot is reset";
        copy = list;
        EXPECT_EQ(copy.count(), 10);
        EXPECT_EQ(copy.at(10).value, 10);
    }
}

struct IntHash {
    // The cast comes first because unsigned multiplication wraps, while a signed product could
    // overflow, which is undefined.
    uint32_t operator()(int32_t key) const { return static_cast<uint32_t>(key) * 2654435761u; }
};

TEST_F(Growth, EveryTableRebuildMovesNodesAndNeverTheirValues) {
    {
        KorHashMap<int32_t, IntHash, Counted> map(5);
        int32_t rebuilds = 0;
        for (int32_t i = 1; i <= 500; ++i) {
            const uint32_t before = map.bucketCount();
            map.findOrInsert(i).value = -i;
            const int64_t copiesBefore = Counted::copies;
            if (map.bucketCount() != before) {
                ++rebuilds;
                EXPECT_EQ(map.bucketCount(), nextPrime(before)) << i;
                for (int32_t k = 1; k <= i; ++k) {
                    auto* node = map.find(k);
                    ASSERT_NE(node, nullptr) << k << " lost at the rebuild at " << i;
                    ASSERT_EQ(node->value.value, -k);
                    // The node stores its bucket number, which a rebuild must work out again for
                    // the new bucket count.
                    ASSERT_EQ(node->bucket, map.bucketOf(k));
                }
            }
            EXPECT_EQ(Counted::copies, copiesBefore);
            EXPECT_EQ(Counted::live, i) << "one value per node";
            EXPECT_EQ(map.count(), static_cast<uint32_t>(i));
        }
        EXPECT_EQ(rebuilds, 8);  // 5 -> 11 -> 17 -> 37 -> 67 -> 131 -> 257 -> 521 -> 1031
        // Clearing destroys the nodes with their values, and the map must still accept an
        // insertion afterwards.
        map.clear();
        EXPECT_EQ(Counted::live, 0);
        EXPECT_EQ(map.count(), 0u);
        map.findOrInsert(7).value = 70;
        EXPECT_EQ(Counted::live, 1);
    }
}

}  // namespace
