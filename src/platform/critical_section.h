// critical_section.h - the platform's critical section.
//
// Like a Windows critical section it may be entered again by the thread that
// holds it. On Windows it is one (critical_section_windows.cpp). Elsewhere it
// spins briefly and then yields instead of sleeping in the kernel: the
// sections it guards are a few dozen instructions long.
//
// While the process has one thread nobody can contend, so entering takes no
// atomic exchange: it marks the section held with plain stores. The marks
// are the same either way, so a thread started while the section is held
// (thread creation orders everything before it) finds it held, and from
// then on every entry takes the exchange.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
#include <sys/single_threaded.h>
#define KOR_PLATFORM_KNOWS_SINGLE_THREADED 1
#endif

/// True while the process has never had a second thread; false for good
/// once one was started (and always where the platform cannot tell).
inline bool platformSingleThreaded() {
#if defined(KOR_PLATFORM_KNOWS_SINGLE_THREADED)
    return __libc_single_threaded != 0;
#else
    return false;
#endif
}

#if defined(_WIN32)

// Windows: the system's CRITICAL_SECTION, kept in storage of its size and
// reached only from critical_section_windows.cpp, which alone sees the
// system's headers. It is initialised by the constructor and never deleted.
class PlatformCriticalSection {
public:
    PlatformCriticalSection();
    PlatformCriticalSection(const PlatformCriticalSection&) = delete;
    PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;

    void enter();
    void leave();

    /// The size of a CRITICAL_SECTION on 64-bit Windows.
    static constexpr size_t kStateSize = 40;

private:
    alignas(8) unsigned char state_[kStateSize];
};

#else

class PlatformCriticalSection {
public:
    PlatformCriticalSection() = default;
    PlatformCriticalSection(const PlatformCriticalSection&) = delete;
    PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;

    void enter() {
        const uintptr_t self = currentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++recursion_;
            return;
        }
        if (platformSingleThreaded())
            locked_.store(1, std::memory_order_relaxed);
        else if (locked_.exchange(1, std::memory_order_acquire) != 0)
            waitForLock();
        owner_.store(self, std::memory_order_relaxed);
        recursion_ = 1;
    }

    void leave() {
        if (--recursion_ != 0) return;
        owner_.store(0, std::memory_order_relaxed);
        locked_.store(0, std::memory_order_release);
    }

private:
    // The thread pointer is unique per live thread and costs one register read.
    static uintptr_t currentThread() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
    // Spins, then yields, until the holder leaves.
    void waitForLock();

    std::atomic<uint32_t> locked_{0};
    std::atomic<uintptr_t> owner_{0};
    uint32_t recursion_ = 0;
};

#endif

/// RAII holder of a critical section.
class PlatformCriticalSectionLock {
public:
    explicit PlatformCriticalSectionLock(PlatformCriticalSection& section) : section_(section) { section_.enter(); }
    ~PlatformCriticalSectionLock() { section_.leave(); }
    PlatformCriticalSectionLock(const PlatformCriticalSectionLock&) = delete;
    PlatformCriticalSectionLock& operator=(const PlatformCriticalSectionLock&) = delete;

private:
    PlatformCriticalSection& section_;
};

static_assert(std::is_trivially_destructible<PlatformCriticalSection>::value,
              "a static critical section must stay usable while statics are destroyed");
