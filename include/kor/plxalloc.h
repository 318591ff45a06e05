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

/// Gives back a block of plxMalloc or plxRealloc; nothing for null.
void plxFree(void* block);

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
    return plxRealloc(reinterpret_cast<void**>(ptr), static_cast<int32_t>(sizeof(T)), curCount,
                      minNewCount, maxNewCount);
}
