// The small-block pool from several threads at once: no block is handed to
// two holders, blocks freed by another thread than the one that took them
// come back whole and are reused, a thread's cached blocks go back to the
// pool when it ends, and each thread counts its allocations for the host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "testing/test_services.h"
#include "kor/korpool.h"
#include "object/plxpool_internal.h"
#include "object/plxpool_module.h"
#include "object/pool_thread_cache.h"
#include "testing/fresh_process.h"

namespace {

struct Held {
    void* block = nullptr;
    int32_t capacity = 0;
    int32_t size = 0;
    uint8_t mark = 0;
};

// Fills a block with its holder's mark; false when someone else wrote to it.
void stamp(const Held& held) { std::memset(held.block, held.mark, static_cast<size_t>(held.size)); }
bool intact(const Held& held) {
    const uint8_t* bytes = static_cast<const uint8_t*>(held.block);
    for (int32_t i = 0; i < held.size; ++i)
        if (bytes[i] != held.mark) return false;
    return true;
}

// No host, no host pool: the module's own pool serves every thread.
KOR_FRESH_TEST(PoolThreads, ManyThreadsTakeAndGiveBackBlocks) {
    // The pool is chosen at first use, which is not guarded against threads.
    Held first;
    first.block = plxPoolAlloc(16, &first.capacity);
    plxPoolFree(first.capacity, &first.block);

    constexpr int kThreads = 6;
    constexpr int kRounds = 60000;
    constexpr int kLive = 24;
    std::mutex handoffLock;
    std::vector<Held> handoff;  // blocks one thread takes and another frees
    std::atomic<int> spoiled{0};

    auto work = [&](int id) {
        std::mt19937 rng(static_cast<uint32_t>(id) * 7919u + 1u);
        std::uniform_int_distribution<int32_t> size(1, 600);
        std::vector<Held> live(kLive);
        for (int round = 0; round < kRounds; ++round) {
            Held& slot = live[static_cast<size_t>(rng() % kLive)];
            if (slot.block) {
                if (!intact(slot)) ++spoiled;
                if (round % 5 == 0) {
                    std::lock_guard<std::mutex> hold(handoffLock);
                    handoff.push_back(slot);
                } else {
                    plxPoolFree(slot.capacity, &slot.block);
                }
                slot = Held();
            }
            slot.size = round % 97 == 0 ? 9000 : size(rng);  // now and then a large class
            slot.mark = static_cast<uint8_t>(id * 31 + round);
            slot.block = plxPoolAlloc(slot.size, &slot.capacity);
            if (slot.capacity < slot.size) ++spoiled;
            stamp(slot);
            if (round % 7 == 0) {
                Held other;
                {
                    std::lock_guard<std::mutex> hold(handoffLock);
                    if (!handoff.empty()) {
                        other = handoff.back();
                        handoff.pop_back();
                    }
                }
                if (other.block) {
                    if (!intact(other)) ++spoiled;
                    plxPoolFree(other.capacity, &other.block);
                }
            }
        }
        for (Held& held : live)
            if (held.block) {
                if (!intact(held)) ++spoiled;
                plxPoolFree(held.capacity, &held.block);
            }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (std::thread& thread : threads) thread.join();
    for (Held& held : handoff) {
        if (!intact(held)) ++spoiled;
        plxPoolFree(held.capacity, &held.block);
    }
    EXPECT_EQ(spoiled.load(), 0) << "a block was shared, cut short or overwritten";

    // Afterwards the pool still serves the one thread left.
    Held last;
    last.block = plxPoolAlloc(40, &last.capacity);
    EXPECT_EQ(last.capacity, 40);
    plxPoolFree(last.capacity, &last.block);
}

// The blocks listed in the pool's free list of `size`'s class.
std::set<void*> listed(int32_t size) {
    std::set<void*> blocks;
    BucketMemoryPool* pool = plxCurrentPool();
    int32_t index = 0;
    int32_t classCapacity = 0;
    if (!pool || !pool->sizeClass(size, &index, &classCapacity)) return blocks;
    if (const BucketMemoryPool::FreeList* list = pool->bucket(index))
        for (int32_t k = 1; k <= list->count; ++k) blocks.insert(list->entries[k].block);
    return blocks;
}

std::vector<Held> take(int count, int32_t size) {
    std::vector<Held> held(static_cast<size_t>(count));
    for (Held& h : held) {
        h.size = size;
        h.block = plxPoolAlloc(size, &h.capacity);
    }
    return held;
}

std::set<void*> addresses(const std::vector<Held>& held) {
    std::set<void*> blocks;
    for (const Held& h : held) blocks.insert(h.block);
    return blocks;
}

void giveBack(std::vector<Held>& held) {
    for (Held& h : held) plxPoolFree(h.capacity, &h.block);
}

// What a thread frees stays with it while it runs; when it ends, its blocks
// are in the pool's list, where any thread finds them again. Rows: sizes in
// and around the cached classes, and how many blocks, below and above what
// one thread keeps of a class.
KOR_FRESH_TEST(PoolThreads, EndingThreadGivesItsBlocksToThePool) {
    struct Row {
        int32_t size;
        int count;
    } rows[] = {
        {8, 10},     // the smallest cached class
        {200, 20},   // a middle one
        {512, 100},  // the largest, more blocks than a thread keeps of it
        {24, 600},   // more than any class keeps: some go back while the thread runs
        {4, 10},     // the 4-byte class, which a cache keeps in an array
        {600, 10},   // too large to be cached
    };
    Held warm;
    warm.block = plxPoolAlloc(1000, &warm.capacity);  // the pool is chosen on the main thread
    plxPoolFree(warm.capacity, &warm.block);
    for (const Row& row : rows) {
        const std::set<void*> before = listed(row.size);
        std::set<void*> made;
        std::thread worker([&] {
            std::vector<Held> held = take(row.count, row.size);
            made = addresses(held);
            giveBack(held);
        });
        worker.join();
        const std::set<void*> after = listed(row.size);
        EXPECT_EQ(made.size(), static_cast<size_t>(row.count)) << "size " << row.size << ": a block given twice";
        for (void* block : made) EXPECT_EQ(after.count(block), 1u) << "size " << row.size << ": a block was lost";
        EXPECT_EQ(after.size(), before.size() + made.size()) << "size " << row.size;

        // The main thread is served those very blocks again.
        std::vector<Held> again = take(row.count, row.size);
        for (const Held& h : again) EXPECT_EQ(made.count(h.block), 1u) << "size " << row.size << ": a new block";
        EXPECT_EQ(addresses(again).size(), made.size());
        giveBack(again);
    }
}

// One thread takes the blocks and another frees them: they are reused,
// whole and each by one holder, and none is lost when both have ended.
KOR_FRESH_TEST(PoolThreads, BlocksFreedOnAnotherThreadAreReused) {
    Held warm;
    warm.block = plxPoolAlloc(1000, &warm.capacity);
    plxPoolFree(warm.capacity, &warm.block);
    constexpr int kBlocks = 300;
    constexpr int32_t kSize = 24;
    std::vector<Held> held;
    std::thread taker([&] {
        held = take(kBlocks, kSize);
        for (size_t i = 0; i < held.size(); ++i) {
            held[i].mark = static_cast<uint8_t>(i);
            stamp(held[i]);
        }
    });
    taker.join();
    const std::set<void*> made = addresses(held);
    ASSERT_EQ(made.size(), static_cast<size_t>(kBlocks));
    int spoiled = 0;
    std::thread freer([&] {
        for (const Held& h : held)
            if (!intact(h)) ++spoiled;
        giveBack(held);
        // Taken again on this thread: its own frees come back first.
        std::vector<Held> again = take(kBlocks / 2, kSize);
        for (const Held& h : again)
            if (!made.count(h.block)) ++spoiled;
        giveBack(again);
    });
    freer.join();
    EXPECT_EQ(spoiled, 0) << "a block came back overwritten, or a new one was made";
    const std::set<void*> after = listed(kSize);
    for (void* block : made) EXPECT_EQ(after.count(block), 1u) << "a block freed on another thread was lost";
}

// Each thread asks the host for its pool after 601 allocations of its own,
// whatever other threads did.
KOR_FRESH_TEST(PoolThreads, EachThreadCountsItsAllocationsForTheHost) {
    kortest::TestServices& host = kortest::TestServices::instance();
    Held first;
    first.block = plxPoolAlloc(16, &first.capacity);  // the own pool: the host asked once
    plxPoolFree(first.capacity, &first.block);
    ASSERT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 1);
    auto allocations = [](int n) {
        for (int i = 0; i < n; ++i) {
            Held h;
            h.block = plxPoolAlloc(16 + (i % 3) * 100, &h.capacity);  // cached and listed classes alike
            plxPoolFree(h.capacity, &h.block);
        }
    };
    std::thread a([&] { allocations(601); });
    a.join();
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 1) << "asked before 601 allocations";
    std::thread b([&] { allocations(602); });
    b.join();
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 2) << "not asked at the 602nd";
    allocations(600);  // the main thread has counted 1 + 600
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 2);
    allocations(1);
    EXPECT_EQ(host.provider().getServiceCalls("IBucketMemoryPool"), 3);
}

// Once the caches are stopped (the module going), blocks are kept in the
// lists only, on the thread that stopped them and on threads started later,
// whose end runs nothing of the module.
KOR_FRESH_TEST(PoolThreads, StoppedCachesLeaveEveryBlockToTheLists) {
    Held cached;
    cached.block = plxPoolAlloc(16, &cached.capacity);
    void* const address = cached.block;
    plxPoolFree(cached.capacity, &cached.block);
    EXPECT_EQ(listed(16).count(address), 0u) << "kept by the thread while it runs";
    plxStopThreadCaches();
    EXPECT_EQ(listed(16).count(address), 1u) << "the cache was not flushed";
    std::vector<Held> held = take(3, 16);
    EXPECT_EQ(held.front().block, address);
    giveBack(held);
    EXPECT_EQ(listed(16).size(), 3u);
    std::thread later([] {
        std::vector<Held> h = take(5, 16);
        giveBack(h);
    });
    later.join();
    EXPECT_EQ(listed(16).size(), 5u) << "a thread started later cached its blocks";
}

// Runs `before` and then `after` on one thread, this one or another that
// waits in between, and `change` on this thread between the two.
void aroundAChange(bool onAnotherThread, const std::function<void()>& before, const std::function<void()>& change,
                   const std::function<void()>& after) {
    if (!onAnotherThread) {
        before();
        change();
        after();
        return;
    }
    std::atomic<int> step{0};
    std::thread worker([&] {
        before();
        step.store(1);
        while (step.load() != 2) std::this_thread::yield();
        after();
    });
    while (step.load() != 1) std::this_thread::yield();
    change();
    step.store(2);
    worker.join();
}

// A block a thread keeps for the module's own pool is not handed out while
// another pool is current or pooling is off, neither on the thread that
// made the change nor on another; once the change is undone it is served
// again. Rows: the changes, each with what a request is then granted.
KOR_FRESH_TEST(PoolThreads, KeptBlocksServeOnlyTheirPoolWhilePooling) {
    Held warm;
    warm.block = plxPoolAlloc(1000, &warm.capacity);  // the pool is chosen on the main thread
    plxPoolFree(warm.capacity, &warm.block);
    BucketMemoryPool* const own = plxCurrentPool();
    ASSERT_NE(own, nullptr);
    constexpr int32_t kSize = 10;
    BucketMemoryPool* made = nullptr;  // the other pool of a row, deleted after it
    struct Row {
        const char* change;
        std::function<void()> apply;
        std::function<void()> undo;
        int32_t granted;  // the capacity of a request meanwhile
    } rows[] = {
        {"pooling switched off", [own] { own->setEnabled(false); }, [own] { own->setEnabled(true); }, kSize},
        {"another pool current", [&made] { made = new BucketMemoryPool(); }, [own] { plxMakeCurrentPool(own); }, 12},
    };
    for (const Row& row : rows) {
        for (bool onAnotherThread : {false, true}) {
            const char* const where = onAnotherThread ? "another thread" : "the changing thread";
            void* kept = nullptr;
            void* during = nullptr;
            int32_t granted = 0;
            void* again = nullptr;
            // Taken and given back: each address is read while the block is held.
            auto takeAndGiveBack = [](void** address, int32_t* capacity) {
                void* block = plxPoolAlloc(kSize, capacity);
                *address = block;
                plxPoolFree(*capacity, &block);
            };
            aroundAChange(
                onAnotherThread,
                [&] {
                    int32_t capacity = 0;
                    takeAndGiveBack(&kept, &capacity);  // kept by the thread
                },
                row.apply,
                [&] {
                    takeAndGiveBack(&during, &granted);
                    row.undo();
                    int32_t capacity = 0;
                    takeAndGiveBack(&again, &capacity);
                });
            delete made;
            made = nullptr;
            EXPECT_NE(during, kept) << row.change << ", " << where << ": a kept block was handed out";
            EXPECT_EQ(granted, row.granted) << row.change << ", " << where;
            EXPECT_EQ(again, kept) << row.change << ", " << where << ": the kept block was not served again";
        }
    }
}

}  // namespace
