// critical_section_posix.cpp - a recursive spin-then-yield lock.
#include "platform/critical_section.h"

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace {

struct SpinState {
    std::atomic<uint32_t> locked{0};
    std::atomic<uintptr_t> owner{0};
    uint32_t recursion = 0;
};
static_assert(sizeof(SpinState) <= PlatformCriticalSection::kStateSize, "state too large");
static_assert(std::is_trivially_destructible<SpinState>::value, "the state is never destroyed");

inline SpinState& stateOf(unsigned char* storage) {
    return *std::launder(reinterpret_cast<SpinState*>(storage));
}

// The thread pointer is unique per live thread and costs one register read.
inline uintptr_t currentThread() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins, then yields, until the holder leaves.
void waitForLock(SpinState& s) {
    unsigned spins = 0;
    do {
        while (s.locked.load(std::memory_order_relaxed) != 0) {
            if (++spins < 64)
                cpuRelax();
            else
                sched_yield();
        }
    } while (s.locked.exchange(1, std::memory_order_acquire) != 0);
}

}  // namespace

PlatformCriticalSection::PlatformCriticalSection() { new (state_) SpinState(); }

void PlatformCriticalSection::enter() {
    SpinState& s = stateOf(state_);
    const uintptr_t self = currentThread();
    if (s.owner.load(std::memory_order_relaxed) == self) {
        ++s.recursion;
        return;
    }
    if (s.locked.exchange(1, std::memory_order_acquire) != 0) waitForLock(s);
    s.owner.store(self, std::memory_order_relaxed);
    s.recursion = 1;
}

void PlatformCriticalSection::leave() {
    SpinState& s = stateOf(state_);
    if (--s.recursion != 0) return;
    s.owner.store(0, std::memory_order_relaxed);
    s.locked.store(0, std::memory_order_release);
}
