// The critical section: re-entry by its holder, mutual exclusion between
// threads, and the change from one thread to several while it is held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/critical_section.h"
#include "testing/fresh_process.h"

namespace {

PlatformCriticalSection gSection;

// Must run before this process starts its first thread.
KOR_FRESH_TEST(CriticalSectionThreads, HeldByTheOnlyThreadKeepsANewThreadOut) {
#if defined(KOR_PLATFORM_KNOWS_SINGLE_THREADED) && !defined(__SANITIZE_THREAD__)
    EXPECT_TRUE(platformSingleThreaded()) << "a fresh test process has one thread";
#endif
    gSection.enter();  // the cheap path: no thread to contend with
    gSection.enter();  // and again, by its holder
    std::atomic<bool> inside{false};
    std::thread other([&] {
        PlatformCriticalSectionLock hold(gSection);
        inside = true;
    });
    EXPECT_FALSE(platformSingleThreaded());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(inside) << "entered while the first thread held the section";
    gSection.leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(inside) << "entered while the holder was still in once";
    gSection.leave();
    other.join();
    EXPECT_TRUE(inside);
}

TEST(CriticalSectionThreads, KeepsACountExactUnderContention) {
    static PlatformCriticalSection section;
    constexpr int kThreads = 6;
    constexpr int kRounds = 200000;
    uint64_t counter = 0;  // guarded by the section only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                PlatformCriticalSectionLock outer(section);
                PlatformCriticalSectionLock inner(section);  // re-entry inside the lock
                counter = counter + 1;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
}

}  // namespace
