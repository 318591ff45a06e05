// The small-block pool from several threads at once: no block is handed to
// two holders, and blocks freed by another thread than the one that took
// them come back whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "kor/korpool.h"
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

}  // namespace
