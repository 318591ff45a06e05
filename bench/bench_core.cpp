// bench_core.cpp - the small-block pool against glibc malloc/free, the byte
// string's append against std::string, and the hash map against
// std::unordered_map, each pair in the same binary so that ratios compare
// like with like.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(KOR_BENCH_MIMALLOC)
#include "kor/platform/library.h"
#endif

#include "bench_support.h"
#include "kor/korcstring.h"
#include "kor/korhashmap.h"
#include "kor/korid.h"
#include "kor/korpool.h"
#include "kor/plxalloc.h"

namespace {

// Blocks held at once by one LIFO pass. The threaded totals use it too: kRoundsPerThread *
// kLifoBlocks is 4000 * 64 = 256,000 pairs per thread, whichever pattern runs.
constexpr int kLifoBlocks = 64;
constexpr int kRandomCount = 4096;

// The seed is fixed, so each benchmark that calls this works through the same sequence of sizes
// and a pair differs only in its allocator. The callers build the list before their timed loops.
std::vector<int32_t> randomSizes() {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> size(1, 512);
    std::vector<int32_t> sizes(kRandomCount);
    for (int32_t& s : sizes) s = size(rng);
    return sizes;
}

// One size for the whole LIFO pattern, shared by the pool, glibc, mimalloc and threaded versions;
// changing it changes them together, but not the row labels in main, which spell out "64x16 B".
constexpr int32_t kLifoBytes = 16;

// 64 blocks of 16 bytes taken, then given back in reverse order.
void BM_PoolLifo(benchmark::State& state) {
    void* blocks[kLifoBlocks];
    // The pool reports a capacity for each block when it is taken and wants that number back when
    // the block is freed, so it is kept beside the pointer at the same index.
    int32_t caps[kLifoBlocks];
    for (auto _ : state) {
        for (int i = 0; i < kLifoBlocks; ++i) {
            blocks[i] = plxPoolAlloc(kLifoBytes, &caps[i]);
            // Makes the pointer count as used, so the compiler cannot drop an allocation whose
            // memory is never touched.
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = kLifoBlocks - 1; i >= 0; --i) plxPoolFree(caps[i], &blocks[i]);
        benchmark::ClobberMemory();
    }
    // One item is one allocation with its free, so an iteration counts as 64 items.
    state.SetItemsProcessed(state.iterations() * kLifoBlocks);
}

// The glibc half of the pair: the same order and size as BM_PoolLifo, but with no capacities to
// keep, since free needs only the pointer.
void BM_MallocLifo(benchmark::State& state) {
    void* blocks[kLifoBlocks];
    for (auto _ : state) {
        for (int i = 0; i < kLifoBlocks; ++i) {
            blocks[i] = std::malloc(kLifoBytes);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = kLifoBlocks - 1; i >= 0; --i) std::free(blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLifoBlocks);
}

// Random sizes from 1 to 512 bytes; every block is freed a few allocations
// later, out of order.
void BM_PoolRandom(benchmark::State& state) {
    const std::vector<int32_t> sizes = randomSizes();
    constexpr int kLive = 16;
    // All slots start out null with capacity 0, so the first sixteen turns pass an empty slot to
    // plxPoolFree; the loop relies on that call accepting one.
    void* live[kLive] = {};
    int32_t caps[kLive] = {};
    size_t next = 0;
    for (auto _ : state) {
        // 7 and 16 share no factor, so the slots come as 0, 7, 14, 5, 12 and so on, and all
        // sixteen are visited before one repeats. A block is therefore freed sixteen turns after
        // it was taken. Another kLive must also share no factor with 7, or some slots would stay
        // unused.
        const int slot = static_cast<int>((next * 7) % kLive);
        plxPoolFree(caps[slot], &live[slot]);
        // The sizes are reused from the start after 4096 turns. The slot was emptied on the line
        // before, so overwriting its pointer leaks nothing.
        live[slot] = plxPoolAlloc(sizes[next % sizes.size()], &caps[slot]);
        benchmark::DoNotOptimize(live[slot]);
        ++next;
    }
    // Gives back what the last turns left in the slots. This is outside the timed loop; after
    // fewer than sixteen turns some slots are still null here.
    for (int i = 0; i < kLive; ++i) plxPoolFree(caps[i], &live[i]);
    state.SetItemsProcessed(state.iterations());
}

// Follows the same slot and size sequence as BM_PoolRandom. The null slots of the first sixteen
// turns are harmless, because free does nothing with a null pointer.
void BM_MallocRandom(benchmark::State& state) {
    const std::vector<int32_t> sizes = randomSizes();
    constexpr int kLive = 16;
    void* live[kLive] = {};
    size_t next = 0;
    for (auto _ : state) {
        const int slot = static_cast<int>((next * 7) % kLive);
        std::free(live[slot]);
        live[slot] = std::malloc(static_cast<size_t>(sizes[next % sizes.size()]));
        benchmark::DoNotOptimize(live[slot]);
        ++next;
    }
    for (int i = 0; i < kLive; ++i) std::free(live[i]);
    state.SetItemsProcessed(state.iterations());
}

#if defined(KOR_BENCH_MIMALLOC)
// mimalloc called by name, beside glibc's heap rather than in its place.
void* (*mi_malloc)(size_t) = nullptr;
// Both pointers stay null until loadMimalloc fills them, which main does before any benchmark
// runs.
void (*mi_free)(void*) = nullptr;

// Opens the library named by KOR_BENCH_MIMALLOC and looks up the two functions. When the library
// does not open, the reason goes to standard error and both pointers stay null, which the mimalloc
// benchmarks detect for themselves; main ignores the result.
bool loadMimalloc() {
    std::string error;
    void* library = platformLoadLibrary(KOR_BENCH_MIMALLOC, &error);
    if (!library) {
        std::fprintf(stderr, "bench_core: mimalloc: %s\n", error.c_str());
        return false;
    }
    // The lookup yields an untyped address, so nothing checks the signature: the cast must match
    // the library's own declaration.
    mi_malloc = reinterpret_cast<void* (*)(size_t)>(platformLibrarySymbol(library, "mi_malloc"));
    mi_free = reinterpret_cast<void (*)(void*)>(platformLibrarySymbol(library, "mi_free"));
    return mi_malloc && mi_free;
}

void BM_MimallocLifo(benchmark::State& state) {
    // Leaves before the timed loop, so the null pointer is never called and the benchmark is
    // reported as an error rather than given a time.
    if (!mi_malloc) return state.SkipWithError("mimalloc could not be loaded");
    void* blocks[kLifoBlocks];
    for (auto _ : state) {
        for (int i = 0; i < kLifoBlocks; ++i) {
            blocks[i] = mi_malloc(kLifoBytes);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = kLifoBlocks - 1; i >= 0; --i) mi_free(blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLifoBlocks);
}

// The same slots, sizes and final clean-up as the glibc version, reached through the loaded
// pointers. The calls are therefore indirect, a small cost that the pool and glibc sides do not
// bear in this form.
void BM_MimallocRandom(benchmark::State& state) {
    if (!mi_malloc) return state.SkipWithError("mimalloc could not be loaded");
    const std::vector<int32_t> sizes = randomSizes();
    constexpr int kLive = 16;
    void* live[kLive] = {};
    size_t next = 0;
    for (auto _ : state) {
        const int slot = static_cast<int>((next * 7) % kLive);
        mi_free(live[slot]);
        live[slot] = mi_malloc(static_cast<size_t>(sizes[next % sizes.size()]));
        benchmark::DoNotOptimize(live[slot]);
        ++next;
    }
    for (int i = 0; i < kLive; ++i) mi_free(live[i]);
    state.SetItemsProcessed(state.iterations());
}
#endif

// The pool and glibc from several threads at once: each iteration starts
// state.range(0) threads that each run the single-threaded loops above for
// kRoundsPerThread rounds, and waits for them; the wall time per iteration
// compares the aggregate throughput of the same work.
constexpr int kRoundsPerThread = 4000;

// PoolSide and MallocSide offer the same two static functions, so the loops below are written once
// and the allocator is fixed at compile time, with no virtual call in the measured path.
struct PoolSide {
    static void* take(int32_t size, int32_t* capacity) { return plxPoolAlloc(size, capacity); }
    static void give(int32_t capacity, void** block) { plxPoolFree(capacity, block); }
};
// Stands in for the pool's interface over malloc: it records the requested size as the capacity
// and nulls the pointer on release, so the shared loops can treat both sides alike.
struct MallocSide {
    static void* take(int32_t size, int32_t* capacity) {
        *capacity = size;
        return std::malloc(static_cast<size_t>(size));
    }
    static void give(int32_t, void** block) {
        std::free(*block);
        *block = nullptr;
    }
};

// One thread's share of the LIFO work: 4000 rounds of 64 blocks. The arrays are local, so a block
// is always freed by the thread that took it; frees across threads are not measured.
template <typename Side>
void lifoRounds() {
    void* blocks[kLifoBlocks];
    int32_t caps[kLifoBlocks];
    for (int round = 0; round < kRoundsPerThread; ++round) {
        for (int i = 0; i < kLifoBlocks; ++i) {
            blocks[i] = Side::take(kLifoBytes, &caps[i]);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = kLifoBlocks - 1; i >= 0; --i) Side::give(caps[i], &blocks[i]);
        benchmark::ClobberMemory();
    }
}

// One thread's share of the random pattern. The sizes are only read, so the threads can share a
// single vector; blocks and capacities are local to each thread.
template <typename Side>
void randomRounds(const std::vector<int32_t>* sizes) {
    constexpr int kLive = 16;
    void* live[kLive] = {};
    int32_t caps[kLive] = {};
    // 4000 * 64 = 256,000 turns, the same number of pairs as lifoRounds makes, which lets
    // inThreads count items with one formula for both bodies.
    const size_t ops = static_cast<size_t>(kRoundsPerThread) * kLifoBlocks;
    for (size_t next = 0; next < ops; ++next) {
        const int slot = static_cast<int>((next * 7) % kLive);
        // Empty slots are skipped here, so Side::give only ever sees a block that was really
        // taken.
        if (live[slot]) Side::give(caps[slot], &live[slot]);
        live[slot] = Side::take((*sizes)[next % sizes->size()], &caps[slot]);
        benchmark::DoNotOptimize(live[slot]);
    }
    for (int i = 0; i < kLive; ++i)
        if (live[i]) Side::give(caps[i], &live[i]);
}

// Runs `body` in each thread and times starting, working and joining together. `body` is a plain
// function pointer, so it can carry no state beyond the sizes it is handed.
void inThreads(benchmark::State& state, void (*body)(const std::vector<int32_t>*)) {
    const std::vector<int32_t> sizes = randomSizes();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::thread> running;
        // The threads receive a pointer to the local vector. That holds because they are all
        // joined before the iteration ends, and so before the vector goes away.
        for (int t = 0; t < threads; ++t) running.emplace_back(body, &sizes);
        // Joining is required, not just the end of the measurement: destroying a std::thread that
        // is still joinable terminates the program.
        for (std::thread& thread : running) thread.join();
    }
    // With 2 threads an iteration counts 2 * 4000 * 64 = 512,000 items.
    state.SetItemsProcessed(state.iterations() * threads * kRoundsPerThread * kLifoBlocks);
}

// lifoRounds takes no sizes, so a lambda without captures adapts it to the signature inThreads
// expects; randomRounds already has that signature and is passed directly below.
void BM_PoolLifoThreads(benchmark::State& state) {
    inThreads(state, [](const std::vector<int32_t>*) { lifoRounds<PoolSide>(); });
}
void BM_MallocLifoThreads(benchmark::State& state) {
    inThreads(state, [](const std::vector<int32_t>*) { lifoRounds<MallocSide>(); });
}
void BM_PoolRandomThreads(benchmark::State& state) { inThreads(state, &randomRounds<PoolSide>); }
void BM_MallocRandomThreads(benchmark::State& state) { inThreads(state, &randomRounds<MallocSide>); }

constexpr int kTextBytes = 4096;
// The array holds 17 bytes with its terminator, but the appends take it as a C string and add 16.
// The loops divide by a literal 16, so a piece of another length would make the byte counts wrong.
constexpr char kPiece[] = "0123456789abcdef";  // 16 bytes

// The string is created inside the iteration, so its growth from empty through 256 appends is
// measured along with its construction and destruction.
void BM_CStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        KorCString text;
        for (int i = 0; i < kTextBytes / 16; ++i) text.append(kPiece);
        benchmark::DoNotOptimize(text.text());
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void BM_StdStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < kTextBytes / 16; ++i) text.append(kPiece);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}

constexpr int kKeys = 1000;

// A fixed seed gives both maps the same 1000 keys in the same order. The narrower fields keep only
// the low bits of each 32-bit draw.
std::vector<KorID> benchKeys() {
    std::mt19937 rng(99);
    std::vector<KorID> keys;
    for (int i = 0; i < kKeys; ++i) {
        KorID id;
        id.data1 = rng();
        id.data2 = static_cast<uint16_t>(rng());
        id.data3 = static_cast<uint16_t>(rng());
        for (uint8_t& b : id.data4) b = static_cast<uint8_t>(rng());
        keys.push_back(id);
    }
    return keys;
}

// Hashes by the first field alone. That spreads well here because benchKeys fills data1 with
// random bits; equality still compares whole IDs through KorID's own operator.
struct StdIDHash {
    size_t operator()(const KorID& id) const { return id.data1; }
};

void BM_KorHashMapLookup(benchmark::State& state) {
    const std::vector<KorID> keys = benchKeys();
    KorHashMap<KorID, KorID::HashFunc> map(nextPrime(99));
    // Values start at 1, so no key is stored with a null pointer. The filling happens before the
    // timed loop, which then measures successful lookups only.
    for (int i = 0; i < kKeys; ++i) map.findOrInsert(keys[i]) = reinterpret_cast<void*>(i + 1);
    for (auto _ : state)
        for (const KorID& key : keys) benchmark::DoNotOptimize(map.find(key));
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// The same keys, insertion order and lookup order as BM_KorHashMapLookup, so each timed search
// finds its key here too.
void BM_UnorderedMapLookup(benchmark::State& state) {
    const std::vector<KorID> keys = benchKeys();
    std::unordered_map<KorID, void*, StdIDHash> map;
    for (int i = 0; i < kKeys; ++i) map[keys[i]] = reinterpret_cast<void*>(i + 1);
    for (auto _ : state)
        for (const KorID& key : keys) benchmark::DoNotOptimize(map.find(key));
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// Guarded allocation where memory is plentiful: one 64-byte block.
void BM_PlxMallocFree(benchmark::State& state) {
    for (auto _ : state) {
        void* block = nullptr;
        plxMalloc(&block, 1, 64);
        benchmark::DoNotOptimize(block);
        // The block is released with std::free, so this pairing holds only while plxMalloc hands
        // out memory that free accepts.
        std::free(block);
    }
}

void BM_MallocFree(benchmark::State& state) {
    for (auto _ : state) {
        void* block = std::malloc(64);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

constexpr int32_t kGrowStep = 16;
constexpr int32_t kGrowTo = 4096;

// A block grown from 16 to 4096 bytes, 16 bytes at a time.
void BM_PlxReallocGrow(benchmark::State& state) {
    for (auto _ : state) {
        char* block = nullptr;
        // The count comes from the allocator's return value, not from the request, and the loop
        // ends when it reaches 4096. If every request is met, that is one allocation and 255
        // reallocations, the 256 steps counted as items below.
        int32_t count = plxMalloc(&block, kGrowStep);
        while (count < kGrowTo) count = plxRealloc(&block, count, count + kGrowStep);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * (kGrowTo / kGrowStep));
}

void BM_ReallocGrow(benchmark::State& state) {
    for (auto _ : state) {
        char* block = static_cast<char*>(std::malloc(kGrowStep));
        // `count` is the size before the step: the last turn has count 4080 and grows the block to
        // 4096.
        for (int32_t count = kGrowStep; count < kGrowTo; count += kGrowStep) {
            block = static_cast<char*>(std::realloc(block, static_cast<size_t>(count + kGrowStep)));
            benchmark::DoNotOptimize(block);
        }
        std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * (kGrowTo / kGrowStep));
}

// The same growth done by hand as plxRealloc does it: realloc, then the
// gained bytes cleared.
void BM_ReallocZeroGrow(benchmark::State& state) {
    for (auto _ : state) {
        char* block = static_cast<char*>(std::malloc(kGrowStep));
        for (int32_t count = kGrowStep; count < kGrowTo; count += kGrowStep) {
            block = static_cast<char*>(std::realloc(block, static_cast<size_t>(count + kGrowStep)));
            // Clears just the part gained: at count 16 these are bytes 16 to 31. The first 16
            // bytes, from malloc, are not cleared.
            std::memset(block + count, 0, kGrowStep);
            benchmark::DoNotOptimize(block);
        }
        std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * (kGrowTo / kGrowStep));
}

BENCHMARK(BM_PoolLifo);
BENCHMARK(BM_MallocLifo);
BENCHMARK(BM_PoolRandom);
BENCHMARK(BM_MallocRandom);
#if defined(KOR_BENCH_MIMALLOC)
BENCHMARK(BM_MimallocLifo);
BENCHMARK(BM_MimallocRandom);
#endif
// Real time is needed because the work happens on other threads: the main thread mostly waits in
// join, and its own CPU time would show almost none of the cost. The arguments 2 and 4 must match
// the thread counts named in main's rows.
BENCHMARK(BM_PoolLifoThreads)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_MallocLifoThreads)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_PoolRandomThreads)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_MallocRandomThreads)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_CStringAppend);
BENCHMARK(BM_StdStringAppend);
BENCHMARK(BM_KorHashMapLookup);
BENCHMARK(BM_UnorderedMapLookup);
BENCHMARK(BM_PlxMallocFree);
BENCHMARK(BM_MallocFree);
BENCHMARK(BM_PlxReallocGrow);
BENCHMARK(BM_ReallocGrow);
BENCHMARK(BM_ReallocZeroGrow);

}  // namespace

int main(int argc, char** argv) {
    // A LIFO iteration covers 64 pairs, so the single-threaded LIFO rows end with kLifoBlocks; a
    // random iteration covers one pair, so those rows leave that value out.
    const std::vector<KorComparison> comparisons = {
        {"P4 pool alloc+free, LIFO 64x16 B vs glibc",
         KOR_SIDE(BM_PoolLifo),
         KOR_SIDE(BM_MallocLifo),
         {},
         "<= 0.8",
         200,
         kLifoBlocks},
        {"P4 pool alloc+free, random 1-512 B vs glibc",
         KOR_SIDE(BM_PoolRandom),
         KOR_SIDE(BM_MallocRandom),
         {},
         "<= 1.0",
         2000},
#if defined(KOR_BENCH_MIMALLOC)
        {"P4 pool alloc+free, LIFO 64x16 B vs mimalloc",
         KOR_SIDE(BM_PoolLifo),
         KOR_SIDE(BM_MimallocLifo),
         {},
         "<= 1.0",
         200,
         kLifoBlocks},
        {"P4 pool alloc+free, random 1-512 B vs mimalloc",
         KOR_SIDE(BM_PoolRandom),
         KOR_SIDE(BM_MimallocRandom),
         {},
         "<= 1.0",
         2000},
#endif
        // Timed only: under callgrind the threads take turns.
        {"P4t pool LIFO 64x16 B, 2 threads vs glibc",
         KOR_SIDE_ARG(BM_PoolLifoThreads, 2),
         KOR_SIDE_ARG(BM_MallocLifoThreads, 2),
         {},
         "<= 1.0",
         0},
        {"P4t pool LIFO 64x16 B, 4 threads vs glibc",
         KOR_SIDE_ARG(BM_PoolLifoThreads, 4),
         KOR_SIDE_ARG(BM_MallocLifoThreads, 4),
         {},
         "<= 1.0",
         0},
        {"P4t pool random 1-512 B, 2 threads vs glibc",
         KOR_SIDE_ARG(BM_PoolRandomThreads, 2),
         KOR_SIDE_ARG(BM_MallocRandomThreads, 2),
         {},
         "<= 1.0",
         0},
        {"P4t pool random 1-512 B, 4 threads vs glibc",
         KOR_SIDE_ARG(BM_PoolRandomThreads, 4),
         KOR_SIDE_ARG(BM_MallocRandomThreads, 4),
         {},
         "<= 1.0",
         0},
        {"KorCString/std::string append", KOR_SIDE(BM_CStringAppend), KOR_SIDE(BM_StdStringAppend)},
        {"KorHashMap/unordered_map lookup", KOR_SIDE(BM_KorHashMapLookup), KOR_SIDE(BM_UnorderedMapLookup)},
        {"plxMalloc/malloc, 64 bytes + free", KOR_SIDE(BM_PlxMallocFree), KOR_SIDE(BM_MallocFree), {}, "<= 1.05"},
        {"plxRealloc/realloc, 16 to 4096 bytes", KOR_SIDE(BM_PlxReallocGrow), KOR_SIDE(BM_ReallocGrow), {}, "<= 1.05"},
        {"plxRealloc/realloc+memset, the same work", KOR_SIDE(BM_PlxReallocGrow), KOR_SIDE(BM_ReallocZeroGrow)},
    };
#if defined(KOR_BENCH_MIMALLOC)
    // Without it the mimalloc rows say they have no figure.
    loadMimalloc();
#endif
    // CPU time is the clock asked for here; the threaded benchmarks choose real time for
    // themselves where they are registered.
    return korBenchMain(argc, argv, comparisons, {}, KorBenchClock::kCpu);
}
