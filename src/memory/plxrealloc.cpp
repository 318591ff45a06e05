// plxrealloc.cpp - guarded allocation: never a null block for a non-zero
// request.
#include "kor/plxalloc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory/plxheap.h"

namespace {

PlxHeapCalls gHeap = {std::malloc, std::realloc, std::free};
const PlxHeapCalls kDefaultHeap = {std::malloc, std::realloc, std::free};

[[noreturn]] void outOfMemory(size_t attemptedBytes) {
    std::fprintf(stderr, "out of memory: %zu bytes could not be allocated\n", attemptedBytes);
    std::exit(-1);
}

// Byte counts are 32-bit products. One that does not fit (or is negative)
// asks for more than any block can be, so it is exhausted memory at once,
// never a wrapped size that would hand back a block too small.
size_t bytesOf(int32_t elemSize, int32_t count) {
    const int64_t bytes = static_cast<int64_t>(elemSize) * count;
    if (bytes < 0 || bytes > INT32_MAX) outOfMemory(bytes < 0 ? 0 : static_cast<size_t>(bytes));
    return static_cast<size_t>(bytes);
}

// Stores the grown block and zeroes the bytes it gained.
int32_t finishGrowth(void** ptr, void* block, size_t curBytes, size_t newBytes, int32_t count) {
    *ptr = block;
    if (block && newBytes > curBytes)
        std::memset(static_cast<char*>(block) + curBytes, 0, newBytes - curBytes);
    return count;
}

PlxAssertReporter gAssertReporter = nullptr;

void plxAssert(const char* expression, const char* file, int32_t line) {
    if (!gAssertReporter) std::exit(255);
    gAssertReporter(expression, file, line);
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
    if (*out || n == 0) return count;
    outOfMemory(n);
}

int32_t plxRealloc(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount,
                   int32_t maxNewCount) {
    if (curCount == minNewCount) return curCount;
    if ((*ptr == nullptr || curCount == 0) && minNewCount > 0)
        return plxMalloc(ptr, elemSize, minNewCount);
    if (maxNewCount == -1)
        maxNewCount = minNewCount;
    else if (maxNewCount < minNewCount)
        plxAssert("maxNewSize >= minNewSize", ".\\plxrealloc", 397);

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
    if (maxNewCount < minNewCount)
        plxAssert("minNewSize > curSize && maxNewSize >= minNewSize", ".\\plxrealloc", 430);

    const size_t curBytes = bytesOf(elemSize, curCount);
    size_t newBytes = bytesOf(elemSize, maxNewCount);
    void* grown = gHeap.realloc(*ptr, newBytes);
    if (grown || newBytes == 0) return finishGrowth(ptr, grown, curBytes, newBytes, maxNewCount);

    // Ask for less, halving the distance to the minimum on every try.
    int tries = 7;
    while (minNewCount < maxNewCount) {
        maxNewCount = tries > 0 ? (maxNewCount + minNewCount) / 2 : minNewCount;
        newBytes = bytesOf(elemSize, maxNewCount);
        grown = gHeap.realloc(*ptr, newBytes);
        if (grown) return finishGrowth(ptr, grown, curBytes, newBytes, maxNewCount);
        if (newBytes == 0) return finishGrowth(ptr, nullptr, curBytes, newBytes, maxNewCount);
        if (--tries < 0) break;
    }
    outOfMemory(bytesOf(elemSize, maxNewCount));
}
