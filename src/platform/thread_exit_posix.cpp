// thread_exit_posix.cpp - the thread-end hook as a POSIX thread-specific key.
#include "platform/thread_exit.h"

#include <pthread.h>

bool platformThreadExitKeyMake(PlatformThreadExitKey* key, PlatformThreadExitHook hook) {
    pthread_key_t made;
    if (pthread_key_create(&made, hook) != 0) return false;
    key->index = static_cast<uint32_t>(made);
    key->made = true;
    return true;
}

bool platformThreadExitSet(const PlatformThreadExitKey& key, void* value) {
    return key.made && pthread_setspecific(static_cast<pthread_key_t>(key.index), value) == 0;
}

void platformThreadExitKeyDelete(PlatformThreadExitKey* key) {
    if (!key->made) return;
    // Runs no destructor: the values still set are the caller's to dispose of.
    pthread_key_delete(static_cast<pthread_key_t>(key->index));
    key->made = false;
}
