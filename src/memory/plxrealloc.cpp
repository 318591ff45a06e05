// plxrealloc.cpp - guarded allocation: never a null block for a non-zero
// request. A failed request is retried while the host's memory manager gives
// memory back; a growth that cannot be met asks for less, step by step, and
// at last moves the block through a swap file.
#include "kor/plxalloc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory/plxheap.h"
#include "memory/plxpressure.h"
#include "memory/plxswapfile.h"

// Constant-initialised, so the inline fast paths may use it before any
// static constructor has run.
PlxHeapCalls plx_internal::gHeap = {std::malloc, std::realloc, std::free};

namespace {

using plx_internal::gHeap;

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
    if (bytes < 0 || bytes > INT32_MAX) plxExhausted(bytes < 0 ? 0 : static_cast<uint64_t>(bytes), kPlxMemoryExhausted);
    return static_cast<size_t>(bytes);
}

// Stores the grown block and zeroes the bytes it gained.
int32_t finishGrowth(void** ptr, void* block, size_t curBytes, size_t newBytes, int32_t count) {
    *ptr = block;
    if (block && newBytes > curBytes) std::memset(static_cast<char*>(block) + curBytes, 0, newBytes - curBytes);
    return count;
}

PlxAssertReporter gAssertReporter = nullptr;

void plxAssert(const char* expression, const char* file, int32_t line) {
    if (!gAssertReporter) {
        // Nothing of the host can be asked yet; the process ends, and says why.
        std::fprintf(stderr,
                     "failed check \"%s\" (%s, line %d) before the host offered its services: "
                     "the process ends with exit code 255\n",
                     expression ? expression : "", file ? file : "", static_cast<int>(line));
        std::fflush(stderr);
        std::exit(255);
    }
    gAssertReporter(expression, file, line);
}

// A check the assertion reporter is told of: its text and the source name
// and line the host's callback receives, which hosts may match on.
struct AssertSite {
    const char* expression;
    const char* file;
    int32_t line;
};
constexpr AssertSite kBoundsInverted{"maxNewSize >= minNewSize", ".\\plxrealloc", 397};
constexpr AssertSite kGrowthBoundsInverted{"minNewSize > curSize && maxNewSize >= minNewSize", ".\\plxrealloc", 430};

[[gnu::noinline, gnu::cold]] void reportInvertedBounds(const AssertSite& site) {
    plxAssert(site.expression, site.file, site.line);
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
int32_t mallocUnderPressure(void** out, size_t n, int32_t count) {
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
int32_t growUnderPressure(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount, int32_t maxNewCount) {
    const size_t curBytes = bytesOf(elemSize, curCount);
    void* manager = plxPressureHandlers().memoryManager();
    int tries = kShrinkTries;
    while (minNewCount < maxNewCount) {
        // The sum is taken in 64 bits: both bounds may lie near the top of
        // the 32-bit range.
        maxNewCount =
            tries > 0 ? static_cast<int32_t>((static_cast<int64_t>(maxNewCount) + minNewCount) / 2) : minNewCount;
        const size_t newBytes = bytesOf(elemSize, maxNewCount);
        void* grown = gHeap.realloc(*ptr, newBytes);
        // A request of 0 bytes has released the block: nothing may touch it
        // again.
        if (grown || newBytes == 0) return finishGrowth(ptr, grown, curBytes, newBytes, maxNewCount);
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
int32_t reallocOtherwise(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount, int32_t maxNewCount) {
    if ((*ptr == nullptr || curCount == 0) && minNewCount > 0) return plxMalloc(ptr, elemSize, minNewCount);
    if (maxNewCount == -1)
        maxNewCount = minNewCount;
    else if (maxNewCount < minNewCount)
        reportInvertedBounds(kBoundsInverted);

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
    if (maxNewCount < minNewCount) reportInvertedBounds(kGrowthBoundsInverted);

    const size_t newBytes = bytesOf(elemSize, maxNewCount);
    void* grown = gHeap.realloc(*ptr, newBytes);
    if (grown || newBytes == 0) return finishGrowth(ptr, grown, bytesOf(elemSize, curCount), newBytes, maxNewCount);
    return growUnderPressure(ptr, elemSize, curCount, minNewCount, maxNewCount);
}

}  // namespace

void plxSetAssertReporter(PlxAssertReporter reporter) { gAssertReporter = reporter; }

PlxHeapCalls& plxHeap() { return gHeap; }
const PlxHeapCalls& plxDefaultHeap() { return kDefaultHeap; }

namespace plx_internal {

int32_t mallocOutOfLine(void** out, int32_t elemSize, int32_t count) {
    return mallocUnderPressure(out, bytesOf(elemSize, count), count);
}

int32_t growOutOfLine(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount, int32_t newCount) {
    return growUnderPressure(ptr, elemSize, curCount, minNewCount, newCount);
}

int32_t reallocOutOfLine(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount, int32_t maxNewCount) {
    return reallocOtherwise(ptr, elemSize, curCount, minNewCount, maxNewCount);
}

}  // namespace plx_internal
