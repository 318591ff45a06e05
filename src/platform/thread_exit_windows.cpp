// thread_exit_windows.cpp - the thread-end hook as a fiber-local slot, whose
// callback Windows runs when a thread ends.
#include "platform/thread_exit.h"

#include <windows.h>

namespace {

// Fiber callbacks take no context: one hook per module is all the pool needs.
PlatformThreadExitHook gHook = nullptr;

void NTAPI runHook(void* value) {
    if (value && gHook) gHook(value);
}

}  // namespace

bool platformThreadExitKeyMake(PlatformThreadExitKey* key, PlatformThreadExitHook hook) {
    if (gHook && gHook != hook) return false;
    const DWORD made = FlsAlloc(&runHook);
    if (made == FLS_OUT_OF_INDEXES) return false;
    gHook = hook;
    key->index = made;
    key->made = true;
    return true;
}

bool platformThreadExitSet(const PlatformThreadExitKey& key, void* value) {
    return key.made && FlsSetValue(key.index, value) != 0;
}

void platformThreadExitKeyDelete(PlatformThreadExitKey* key) {
    if (!key->made) return;
    // FlsFree calls the callback for every value still set, here in this
    // thread; with the hook gone first, none of them reaches it.
    gHook = nullptr;
    FlsFree(key->index);
    key->made = false;
}
