// plxalloc.h - guarded allocation of arrays.
//
// These never hand back a null block for a non-zero request: exhausted memory
// ends the process.
//
// The plentiful-memory paths are inline here (a size check and one heap call),
// so that callers pay about what they would for malloc and realloc; every
// other request, and every failed heap call, goes out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A branch hint where the compiler takes one (Microsoft's has none); only
// the inline functions below use it.
#if defined(__GNUC__) || defined(__clang__)
#define KOR_PLX_LIKELY(condition) __builtin_expect((condition), 1)
#else
#define KOR_PLX_LIKELY(condition) (condition)
#endif

/// The runtime heap calls behind guarded allocation, in one table so that
/// tests can make chosen calls fail the way exhausted memory would
/// (memory/plxheap.h hands it out).
struct PlxHeapCalls {
    void* (*malloc)(size_t bytes);
    void* (*realloc)(void* block, size_t bytes);
    void (*free)(void* block);
};

namespace plx_internal {

/// The table in use.
extern PlxHeapCalls gHeap;

/// The byte count of elemSize x count when it fits 32 bits; -1 when it does
/// not (or is negative), which guarded allocation treats as exhausted memory.
inline int64_t bytesIfSane(int32_t elemSize, int32_t count) {
    const int64_t bytes = static_cast<int64_t>(elemSize) * count;
    return bytes >= 0 && bytes <= INT32_MAX ? bytes : -1;
}

/// plxMalloc once the byte count is not sane (`*out` untouched) or malloc
/// gave nothing for a non-zero count (`*out` null).
int32_t mallocOutOfLine(void** out, int32_t elemSize, int32_t count);
/// plxRealloc of an existing block within sane bounds whose realloc gave
/// nothing.
int32_t growOutOfLine(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount, int32_t newCount);
/// plxRealloc of every other request: a first allocation, shrinking,
/// freeing, a minimum already met, bounds to report, a byte count beyond 32 bits.
int32_t reallocOutOfLine(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount, int32_t maxNewCount);

/// Zeroes `bytes` bytes at `at`: a few stores for the small steps arrays
/// grow by, memset beyond.
inline void zeroTail(char* at, size_t bytes) {
    static constexpr char kZero[16] = {};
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

}  // namespace plx_internal

/// `*out` = a block of elemSize x count bytes (not cleared); returns count.
inline int32_t plxMalloc(void** out, int32_t elemSize, int32_t count) {
    const int64_t bytes = plx_internal::bytesIfSane(elemSize, count);
    if (KOR_PLX_LIKELY(bytes >= 0)) {
        *out = plx_internal::gHeap.malloc(static_cast<size_t>(bytes));
        if (KOR_PLX_LIKELY(*out != nullptr || bytes == 0)) return count;
    }
    return plx_internal::mallocOutOfLine(out, elemSize, count);
}

/// Resizes `*ptr` from curCount elements to between minNewCount and
/// maxNewCount (-1: minNewCount); bytes gained by growth are zero. Returns the
/// element count the block now holds.
inline int32_t plxRealloc(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount,
                          int32_t maxNewCount = -1) {
    if (curCount == minNewCount) return curCount;
    // The common case first: an existing block grows within sane bounds, so
    // none of the checks of the other requests would stop or report anything.
    const int32_t newCount = maxNewCount == -1 ? minNewCount : maxNewCount;
    const int64_t newBytes = plx_internal::bytesIfSane(elemSize, newCount);
    if (KOR_PLX_LIKELY(*ptr != nullptr && curCount > 0 && minNewCount > curCount && newCount >= minNewCount &&
                       newBytes > 0)) {
        void* grown = plx_internal::gHeap.realloc(*ptr, static_cast<size_t>(newBytes));
        if (KOR_PLX_LIKELY(grown != nullptr)) {
            *ptr = grown;
            // newCount > curCount > 0 and newBytes fits 32 bits, so this does
            // too, and elemSize is positive: the block gained bytes.
            const size_t curBytes = static_cast<size_t>(elemSize) * static_cast<size_t>(curCount);
            plx_internal::zeroTail(static_cast<char*>(grown) + curBytes, static_cast<size_t>(newBytes) - curBytes);
            return newCount;
        }
        return plx_internal::growOutOfLine(ptr, elemSize, curCount, minNewCount, newCount);
    }
    return plx_internal::reallocOutOfLine(ptr, elemSize, curCount, minNewCount, maxNewCount);
}

/// Gives back a block of plxMalloc or plxRealloc; nothing for null.
inline void plxFree(void* block) {
    if (block) plx_internal::gHeap.free(block);
}

/// Where guarded allocation reports a violated precondition. Memory sits
/// below the object model, so the object model installs its reporter here
/// when the module gets a service provider; until then a violation ends the
/// process with exit code 255, as the object model's reporter does when there
/// is no host to ask. Null puts that default back.
using PlxAssertReporter = void (*)(const char* expression, const char* file, int32_t line);
void plxSetAssertReporter(PlxAssertReporter reporter);

template <typename T>
int32_t plxMalloc(T** out, int32_t count) {
    return plxMalloc(reinterpret_cast<void**>(out), static_cast<int32_t>(sizeof(T)), count);
}
template <typename T>
int32_t plxRealloc(T** ptr, int32_t curCount, int32_t minNewCount, int32_t maxNewCount = -1) {
    return plxRealloc(reinterpret_cast<void**>(ptr), static_cast<int32_t>(sizeof(T)), curCount, minNewCount,
                      maxNewCount);
}

#undef KOR_PLX_LIKELY
