// poollock.h - the one library-wide lock of the small-block allocator.
#pragma once

#include "platform/critical_section.h"

/// Created on first use and never deleted: it has no destructor, so blocks
/// can still be freed while the module's statics are being destroyed.
inline PlatformCriticalSection& poolLock() {
    static PlatformCriticalSection lock;
    return lock;
}
