// plxheap.h - the runtime heap calls behind guarded allocation.
//
// They go through one table (PlxHeapCalls, declared with the inline fast
// paths in kor/plxalloc.h) so that tests can make chosen calls fail, the way
// exhausted memory would.
#pragma once

#include "kor/plxalloc.h"

/// The table in use; tests replace entries and put the defaults back.
PlxHeapCalls& plxHeap();
/// The runtime's own malloc, realloc and free.
const PlxHeapCalls& plxDefaultHeap();
