// critical_section_posix.cpp - the critical section on POSIX threads.
#include "platform/critical_section.h"

#include <pthread.h>
#include <sched.h>

namespace {

uintptr_t currentThread() { return static_cast<uintptr_t>(pthread_self()); }

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void PlatformCriticalSection::enter() {
    const uintptr_t self = currentThread();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++recursion_;
        return;
    }
    unsigned spins = 0;
    while (locked_.exchange(1, std::memory_order_acquire) != 0) {
        while (locked_.load(std::memory_order_relaxed) != 0) {
            if (++spins < 64)
                cpuRelax();
            else
                sched_yield();
        }
    }
    owner_.store(self, std::memory_order_relaxed);
    recursion_ = 1;
}

void PlatformCriticalSection::leave() {
    if (--recursion_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    locked_.store(0, std::memory_order_release);
}
