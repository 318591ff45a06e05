// critical_section.h - the platform's critical section.
//
// Like a Windows critical section it may be entered again by the thread that
// holds it. Each side of the platform keeps its own state in the storage
// below: a CRITICAL_SECTION on Windows, a spin-then-yield lock elsewhere (the
// sections it guards are a few dozen instructions long).
#pragma once

#include <cstddef>
#include <type_traits>

class PlatformCriticalSection {
public:
    PlatformCriticalSection();
    PlatformCriticalSection(const PlatformCriticalSection&) = delete;
    PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;

    void enter();
    void leave();

    /// Room for the largest side's state (a Windows CRITICAL_SECTION).
    static constexpr size_t kStateSize = 40;

private:
    alignas(8) unsigned char state_[kStateSize];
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

// The state is never torn down, so a static critical section stays usable
// while statics are destroyed.
static_assert(std::is_trivially_destructible<PlatformCriticalSection>::value,
              "a static critical section must stay usable while statics are destroyed");
