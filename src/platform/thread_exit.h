// thread_exit.h - a hook that runs when a thread ends, for state a library
// keeps per thread (the small-block pool's caches of blocks).
//
// The hook is code of the library that made the key, so the library deletes
// the key before it is unloaded: from then on no ending thread calls it.
#pragma once

#include <cstdint>

/// Called in an ending thread with the value that thread set, when not null.
using PlatformThreadExitHook = void (*)(void* value);

/// One key: a value per thread and the hook that gets it at thread end.
struct PlatformThreadExitKey {
    uint32_t index = 0;
    bool made = false;
};

/// Makes `key` with `hook`; false when the system has no key left.
bool platformThreadExitKeyMake(PlatformThreadExitKey* key, PlatformThreadExitHook hook);
/// Sets the calling thread's value of `key`; false when it could not.
bool platformThreadExitSet(const PlatformThreadExitKey& key, void* value);
/// Deletes `key`: the hook runs for no thread afterwards, not even for the
/// values still set, which are the caller's to dispose of.
void platformThreadExitKeyDelete(PlatformThreadExitKey* key);
