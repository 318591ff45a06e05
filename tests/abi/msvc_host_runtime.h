// msvc_host_runtime.h - the host's own copy of the SDK runtime (strings,
// pool, counting), and what the checks read of it.
#pragma once

#include <cstdint>

class BucketMemoryAllocator;

/// Makes the allocator whose address the host's blocks carry; first thing
/// the program does (there is no C runtime to run static constructors).
void hostRuntimeStart();
BucketMemoryAllocator* hostAllocator();
/// The allocator named in the header of a text block.
BucketMemoryAllocator* blockAllocator(const void* payload);

/// What the host's pool has seen.
struct HostPoolCounts {
    int64_t allocateCalls = 0;
    int64_t deallocateCalls = 0;
    int64_t blocksMade = 0;
    int64_t blocksFreed = 0;
    /// Blocks filed into the host's pool whose header names another allocator.
    int64_t foreignBlocksFiled = 0;
    /// Blocks freed through an allocator other than the host's.
    int64_t foreignBlocksFreed = 0;
};
const HostPoolCounts& hostPoolCounts();
