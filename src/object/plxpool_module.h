// plxpool_module.h - the small-block allocator's state in this module, and
// what the plug-in's load order does with its pool at load and unload.
// Private to the runtime: no SDK header includes it.
#pragma once

class BucketMemoryAllocator;
class BucketMemoryPool;

/// The module's allocator instance, whose address its pools write into headers.
BucketMemoryAllocator* plxBucketAllocator();
/// What the module's pools write into every block header: the allocator's
/// address, or on Windows modules built by GNU compilers the same allocator
/// laid out as the host's compiler lays it out (slot 1 frees a raw block),
/// so that any module can free the block.
void* plxBlockOwner();
/// The current pool of this module, or null before the first allocation.
BucketMemoryPool* plxCurrentPool();

/// Load step, before anything else: makes the module's own pool (if it is
/// the current one when the module goes) be freed after every other static.
void plxArmPoolDisposal();

/// Unload step: gives back the reference held on the host's shared pool, if
/// that is the current one. The next allocation chooses a pool afresh.
void plxReleaseHostPool();
