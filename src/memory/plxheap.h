// plxheap.h - the runtime heap calls behind guarded allocation.
//
// They go through one table so that tests can make chosen calls fail, the
// way exhausted memory would.
#pragma once

#include <cstddef>

struct PlxHeapCalls {
    void* (*malloc)(size_t bytes);
    void* (*realloc)(void* block, size_t bytes);
    void (*free)(void* block);
};

/// The table in use; tests replace entries and put the defaults back.
PlxHeapCalls& plxHeap();
/// The runtime's own malloc, realloc and free.
const PlxHeapCalls& plxDefaultHeap();
