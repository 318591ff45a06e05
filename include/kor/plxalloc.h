// plxalloc.h - guarded allocation of arrays.
//
// These never hand back a null block for a non-zero request: exhausted memory
// ends the process.
#pragma once

#include <cstdint>

/// `*out` = a block of elemSize x count bytes (not cleared); returns count.
int32_t plxMalloc(void** out, int32_t elemSize, int32_t count);

/// Resizes `*ptr` from curCount elements to between minNewCount and
/// maxNewCount (-1: minNewCount); bytes gained by growth are zero. Returns the
/// element count the block now holds.
int32_t plxRealloc(void** ptr, int32_t elemSize, int32_t curCount, int32_t minNewCount,
                   int32_t maxNewCount = -1);

template <typename T>
int32_t plxMalloc(T** out, int32_t count) {
    return plxMalloc(reinterpret_cast<void**>(out), static_cast<int32_t>(sizeof(T)), count);
}
template <typename T>
int32_t plxRealloc(T** ptr, int32_t curCount, int32_t minNewCount, int32_t maxNewCount = -1) {
    return plxRealloc(reinterpret_cast<void**>(ptr), static_cast<int32_t>(sizeof(T)), curCount,
                      minNewCount, maxNewCount);
}
