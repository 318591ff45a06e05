// critical_section_posix.cpp - the contended path of the critical section.
#include "platform/critical_section.h"

#include <sched.h>

namespace {

// Waits by reading until the lock looks free, then tries to take it with an exchange.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void PlatformCriticalSection::waitForLock() {
    unsigned spins = 0;
    do {
        while (locked_.load(std::memory_order_relaxed) != 0) {
            // The first 63 turns pause; later ones yield, even after a lost exchange.
            if (++spins < 64)
                cpuRelax();
            else
                sched_yield();
        }
    } while (locked_.exchange(1, std::memory_order_acquire) != 0);
}
