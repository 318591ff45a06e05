// plxrealloc.cpp - guarded allocation: never a null block for a non-zero
// request. A failed request is retried while the host's memory manager gives
// memory back; a growth that cannot be met asks for less, step by step, and
// at last moves the block through a swap file.
#include "kor/plxalloc.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "memory/plxheap.h"
#include "memory/plxpressure.h"
#include "memory/plxswapfile.h"

namespace {

PlxHeapCalls gHeap = {std::malloc, std::realloc, std::free};
const PlxHeapCalls kDefaultHeap = {std::malloc, std::realloc, std::free};

// Halving steps of a growth request before it falls to the minimum.
constexpr int kShrinkTries = 7;
// From this many remaining tries on, the memory manager is asked as well.
constexpr int kManagerTries = 5;

// Byte counts are 32-bit products. One that does not fit (or is negative)
// asks for more than any block can be, so it is exhausted memory at once,
// never a wrapped size that would hand back a block too small.
size_t bytesOf(int32_t elemSize, int32_t count) {
    const int64_t bytes = static_cast<int64_t>(elemSize) * count;
    if (bytes < 0 || bytes > INT32_MAX)
        plxExhausted(bytes < 0 ? 0 : static_cast<uint64_t>(bytes), kPlxMemoryExhausted);
    return static_cast<size_t>(bytes);
}

// Stores the grown block and zeroes the bytes it gained.
int32_t finishGrowth(void** ptr, void* block, size_t curBytes, size_t newBytes, int32_t count) {
    *ptr = block;
    if (block && newBytes > curBytes)
        std::memset(static_cast<char*>(block) + curBytes, 0, newBytes - curBytes);
    return count;
}

// Zeroes `bytes` bytes at `at`: a few stores for the small steps arrays grow
// by, memset beyond.
inline void zeroTail(char* at, size_t bytes) {
    static const char kZero[16] = {};
    if (bytes >= 8 && bytes <= 16) {
        std::memcpy(at, kZero, 8);
        std::memcpy(at + bytes - 8, kZero, 8);
    } else if (bytes >= 4 && bytes < 8) {
        std::memcpy(at, kZero, 4);
        std::memcpy(at + bytes - 4, kZero, 4);
    } else {
        std::memset(at, 0, bytes);
    }
}

PlxAssertReporter gAssertReporter = nullptr;

void plxAssert(const char* expression, const char* file, int32_t line) {
    if (!gAssertReporter) std::exit(255);
    gAssertReporter(expression, file, line);
}

[[gnu::noinline, gnu::cold]] void reportInvertedBounds(int line) {
    if (line == 397)
        plxAssert("maxNewSize >= minNewSize", ".\\plxrealloc", 397);
    else
        plxAssert("minNewSize > curSize && maxNewSize >= minNewSize", ".\\plxrealloc", 430);
}

// Asks the manager for memory and retries the growth, at most passes + 1
// times; the manager is dropped (set to null) once it declines. The grown
// block, or null.
void* reallocWithManager(void* block, size_t newBytes, int64_t passes, void** manager) {
    const PlxPressureHandlers& pressure = plxPressureHandlers();
    for (; *manager && passes >= 0; --passes) {
        if (!pressure.releaseMemory(*manager)) *manager = nullptr;
        if (void* grown = gHeap.realloc(block, newBytes)) return grown;
    }
    return nullptr;
}

// plxMalloc after malloc failed: retries while the manager gives memory back.
[[gnu::noinline, gnu::cold]] int32_t mallocUnderPressure(void** out, size_t n, int32_t count) {
    const PlxPressureHandlers& pressure = plxPressureHandlers();
    if (void* manager = pressure.memoryManager()) {
        while (!*out && pressure.releaseMemory(manager)) *out = gHeap.malloc(n);
        if (*out) return count;
    }
    plxExhausted(n, kPlxMemoryExhausted);
}

// plxRealloc after realloc failed to give maxNewCount elements: asks for
// less, halving the distance to the minimum on every try; in the later tries
// the memory manager is asked too, once per 24 KiB missing and once more;
// at last the block moves through a swap file.
[[gnu::noinline, gnu::cold]] int32_t growUnderPressure(void** ptr, int32_t elemSize,
                                                       int32_t curCount, int32_t minNewCount,
                                                       int32_t maxNewCount) {
    const size_t curBytes = bytesOf(elemSize, curCount);
    void* manager = plxPressureHandlers().memoryManager();
    int tries = kShrinkTries;
    while (minNewCount < maxNewCount) {
        // The sum is taken in 64 bits: both bounds may lie near the top of
        // the 32-bit range.
        maxNewCount = tries > 0 ? static_cast<int32_t>(
                                      (static_cast<int64_t>(maxNewCount) + minNewCount) / 2)
                                : minNewCount;
        const size_t newBytes = bytesOf(elemSize, maxNewCount);
        void* grown = gHeap.realloc(*ptr, newBytes);
        // A request of 0 bytes has released the block: nothing may touch it
        // again.
        if (grown || newBytes == 0)
            return finishGrowth(ptr, grown, curBytes, newBytes, maxNewCount);
        if (tries <= kManagerTries && manager) {
            const int64_t missing = static_cast<int64_t>(newBytes) - static_cast<int64_t>(curBytes);
            grown = reallocWithManager(*ptr, newBytes, missing / kPlxManagerUnitBytes + 1, &manager);
            if (grown) return finishGrowth(ptr, grown, curBytes, newBytes, maxNewCount);
        }
        if (--tries < 0) break;
    }
    plxGrowThroughSwapFile(ptr, curBytes, bytesOf(elemSize, maxNewCount), manager);
    return maxNewCount;
}

// Every request but the growth of an existing block within sane bounds:
// a first allocation, shrinking, freeing, a minimum already met, and bounds
// that are reported before the request goes on.
[[gnu::noinline]] int32_t reallocOtherwise(void** ptr, int32_t elemSize, int32_t curCount,
                                           int32_t minNewCount, int32_t maxNewCount) {
    if ((*ptr == nullptr || curCount == 0) && minNewCount > 0)
        return plxMalloc(ptr, elemSize, minNewCount);
    if (maxNewCount == -1)
        maxNewCount = minNewCount;
    else if (maxNewCount < minNewCount)
        reportInvertedBounds(397);

    if (maxNewCount < curCount) {
        if (maxNewCount == 0 && *ptr) {
            gHeap.free(*ptr);
            *ptr = nullptr;
            return 0;
        }
        *ptr = gHeap.realloc(*ptr, bytesOf(elemSize, maxNewCount));
        return maxNewCount;
    }
    if (minNewCount <= curCount) return curCount;
    if (maxNewCount < minNewCount) reportInvertedBounds(430);

    const size_t newBytes = bytesOf(elemSize, maxNewCount);
    void* grown = gHeap.realloc(*ptr, newBytes);
    if (grown || newBytes == 0)
        return finishGrowth(ptr, grown, bytesOf(elemSize, curCount), newBytes, maxNewCount);
    return growUnderPressure(ptr, elemSize, curCount, minNewCount, maxNewCount);
}

}  // namespace

void plxSetAssertReporter(PlxAssertReporter reporter) { gAssertReporter = reporter; }

void plxFree(void* block) {
    if (block) gHeap.free(block);
}

PlxHeapCalls& plxHeap() { return gHeap; }
const PlxHeapCalls& plxDefaultHeap() { return kDefaultHeap; }

int32_t plxMalloc(void** out, int32_t elemSize, int32_t count) {
    const size_t n = bytesOf(elemSize, count);
    *out = gHeap.malloc(n);
    if (__builtin_expect(*out != nullptr || n == 0, 1)) return count;
    return mallocUnderPressure(out, n, count);
}

int32_t plxRealloc(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount,
                   int32_t maxNewCount) {
    if (curCount == minNewCount) return curCount;
    // The common case first: an existing block grows within sane bounds, so
    // none of the checks of the other requests would stop or report anything.
    const int32_t newCount = maxNewCount == -1 ? minNewCount : maxNewCount;
    if (__builtin_expect(*ptr != nullptr && curCount > 0 && minNewCount > curCount &&
                             newCount >= minNewCount,
                         1)) {
        const size_t newBytes = bytesOf(elemSize, newCount);
        void* grown = gHeap.realloc(*ptr, newBytes);
        if (__builtin_expect(grown != nullptr, 1)) {
            *ptr = grown;
            // newCount > curCount, and newBytes fits 32 bits, so this does too.
            const size_t curBytes = static_cast<size_t>(elemSize) * static_cast<size_t>(curCount);
            if (newBytes > curBytes) zeroTail(static_cast<char*>(grown) + curBytes, newBytes - curBytes);
            return newCount;
        }
        if (newBytes == 0) return finishGrowth(ptr, grown, 0, 0, newCount);
        return growUnderPressure(ptr, elemSize, curCount, minNewCount, newCount);
    }
    return reallocOtherwise(ptr, elemSize, curCount, minNewCount, maxNewCount);
}
