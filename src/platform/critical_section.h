// critical_section.h - the platform's critical section.
//
// Like a Windows critical section it may be entered again by the thread that
// holds it. It spins briefly and then yields instead of sleeping in the
// kernel: the sections it guards are a few dozen instructions long.
#pragma once

#include <atomic>
#include <cstdint>

class PlatformCriticalSection {
public:
    PlatformCriticalSection() = default;
    PlatformCriticalSection(const PlatformCriticalSection&) = delete;
    PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;

    void enter();
    void leave();

private:
    std::atomic<uint32_t> locked_{0};
    std::atomic<uintptr_t> owner_{0};
    uint32_t recursion_ = 0;
};

/// RAII holder of a critical section.
class PlatformCriticalSectionLock {
public:
    explicit PlatformCriticalSectionLock(PlatformCriticalSection& section) : section_(section) {
        section_.enter();
    }
    ~PlatformCriticalSectionLock() { section_.leave(); }
    PlatformCriticalSectionLock(const PlatformCriticalSectionLock&) = delete;
    PlatformCriticalSectionLock& operator=(const PlatformCriticalSectionLock&) = delete;

private:
    PlatformCriticalSection& section_;
};
