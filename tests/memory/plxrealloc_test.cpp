// Guarded allocation: the growth, shrinking and zeroing paths, and the
// shrinking sequence of a growth request that cannot be met in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kor/plxalloc.h"
#include "memory/plxheap.h"
#include "memory/plxpressure.h"
#include "testing/program_output.h"

namespace {

// Heap calls that fail every realloc above a byte limit and log the sizes asked.
struct FailingHeap {
    static size_t limit;
    static std::vector<size_t> asked;
    static void* realloc(void* block, size_t bytes) {
        asked.push_back(bytes);
        return bytes > limit ? nullptr : std::realloc(block, bytes);
    }
};
size_t FailingHeap::limit = 0;
std::vector<size_t> FailingHeap::asked;

class HeapFixture : public ::testing::Test {
protected:
    void TearDown() override { plxHeap() = plxDefaultHeap(); }
};

TEST_F(HeapFixture, MallocOfZeroReturnsZeroWithoutReport) {
    plxHeap().malloc = [](size_t) -> void* { return nullptr; };
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(plxMalloc(&block, 8, 0), 0);
    EXPECT_EQ(block, nullptr);
}

TEST_F(HeapFixture, EqualCountsReturnAtOnce) {
    char* block = nullptr;
    plxMalloc(&block, 10);
    char* const before = block;
    plxHeap().realloc = [](void*, size_t) -> void* { std::abort(); };
    EXPECT_EQ(plxRealloc(&block, 10, 10, 20), 10);
    EXPECT_EQ(block, before);
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

TEST_F(HeapFixture, FromNullAllocatesTheMinimum) {
    static size_t requested = 0;
    plxHeap().malloc = [](size_t n) -> void* {
        requested = n;
        return std::malloc(n);
    };
    int64_t* block = nullptr;
    EXPECT_EQ(plxRealloc(&block, 0, 4, 100), 4);
    EXPECT_EQ(requested, 4 * sizeof(int64_t));
    std::free(block);
}

TEST_F(HeapFixture, GrowthZeroesTheGainedBytes) {
    uint8_t* block = nullptr;
    plxMalloc(&block, 80);
    std::memset(block, 0xEE, 80);
    EXPECT_EQ(plxRealloc(reinterpret_cast<void**>(&block), 8, 10, 20), 20);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(block[i], 0xEE) << i;
    for (int i = 80; i < 160; ++i) ASSERT_EQ(block[i], 0) << i;
    std::free(block);
}

TEST_F(HeapFixture, EveryGainedByteIsZeroWhateverTheStep) {
    // The small steps are cleared by a few stores of their own; the old bytes
    // stay, the new ones read zero, across the sizes where the stores change.
    for (int32_t gained : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 64}) {
        for (int32_t old : {1, 7, 16}) {
            uint8_t* block = nullptr;
            plxMalloc(&block, old);
            std::memset(block, 0xAB, static_cast<size_t>(old));
            // Dirty memory that realloc may hand back for the tail.
            plxHeap().realloc = [](void* b, size_t n) -> void* {
                void* fresh = std::malloc(n);
                std::memset(fresh, 0xCD, n);
                std::memcpy(fresh, b, std::min<size_t>(n, 1));
                std::free(b);
                return fresh;
            };
            ASSERT_EQ(plxRealloc(&block, old, old + gained), old + gained);
            plxHeap() = plxDefaultHeap();
            EXPECT_EQ(block[0], 0xAB);
            for (int32_t i = old; i < old + gained; ++i)
                ASSERT_EQ(block[i], 0) << "old " << old << ", gained " << gained << ", byte " << i;
            std::free(block);
        }
    }
}

TEST_F(HeapFixture, ShrinkAndFree) {
    char* block = nullptr;
    plxMalloc(&block, 10);
    EXPECT_EQ(plxRealloc(&block, 10, 5), 5);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(plxRealloc(&block, 5, 0, 0), 0);
    EXPECT_EQ(block, nullptr);
}

TEST_F(HeapFixture, MinimumAlreadyMetKeepsTheBlock) {
    char* block = nullptr;
    plxMalloc(&block, 10);
    char* const before = block;
    EXPECT_EQ(plxRealloc(&block, 10, 5, 20), 10);
    EXPECT_EQ(block, before);
    std::free(block);
}

TEST_F(HeapFixture, FailedGrowthIsRetriedAtHalvedSizes) {
    char* block = nullptr;
    plxMalloc(&block, 10);
    FailingHeap::asked.clear();
    FailingHeap::limit = 100;  // only the minimum fits
    plxHeap().realloc = FailingHeap::realloc;
    EXPECT_EQ(plxRealloc(&block, 10, 100, 1000), 100);
    const std::vector<size_t> expected = {1000, 550, 325, 212, 156, 128, 114, 107, 100};
    EXPECT_EQ(FailingHeap::asked, expected);
    for (int i = 10; i < 100; ++i) ASSERT_EQ(block[i], 0) << i;
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

// The report and the notice through the host: tests/memory_report/ (out of memory,
// growth under pressure).
TEST(GuardedAllocationDeath, ExhaustedMemoryEndsTheProcess) {
    EXPECT_EXIT(
        {
            // Guarded allocation on its own: no report into the current folder.
            plxSetPressureHandlers(plxDefaultPressureHandlers());
            plxHeap().malloc = [](size_t) -> void* { return nullptr; };
            void* block = nullptr;
            plxMalloc(&block, 1, 64);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "out of memory");
}

TEST(GuardedAllocationDeath, AByteCountBeyond32BitsIsExhaustedMemory) {
    // Each product wraps in 32 bits to a size the heap would grant (or to a
    // negative one); none may come back as a block.
    struct Row {
        const char* call;
        void (*allocate)();
    } rows[] = {
        {"malloc 65536 x 65537 (wraps to 65536)",
         [] {
             void* block = nullptr;
             plxMalloc(&block, 65536, 65537);
         }},
        {"malloc 46341 x 46341 (wraps negative)",
         [] {
             void* block = nullptr;
             plxMalloc(&block, 46341, 46341);
         }},
        {"realloc to 65536 x 65537",
         [] {
             void* block = nullptr;
             plxMalloc(&block, 65536, 1);
             plxRealloc(&block, 65536, 1, 65537);
         }},
    };
    // Guarded allocation on its own, in the child: no report into the
    // current folder.
    for (const Row& row : rows)
        EXPECT_EXIT(
            {
                plxSetPressureHandlers(plxDefaultPressureHandlers());
                row.allocate();
            },
            ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "out of memory")
            << row.call;
}

}  // namespace
