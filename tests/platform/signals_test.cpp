// The platform's thread wake as a sleep sees it, on either side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "kor/platform/signals.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(PlatformSleepUntilWoken, AWakeFromAnotherThreadEndsItEarly) {
    // Done on the thread that will sleep, before the waker exists, so no wake can arrive
    // unprepared.
    platformPrepareThreadWake();
    // Taken outside the lambda, where the same call would name the waker instead.
    const uintptr_t self = platformCurrentThread();
    std::atomic<bool> sleeping{false};
    std::thread waker([&] {
        while (!sleeping.load()) std::this_thread::yield();
        // Long enough for the sleep to have begun.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        platformWakeThread(self);
    });
    // The clock starts before the flag is set, so the waker's pause of 300 ms falls inside the
    // measured time; the lower bound of 0.25 s leaves 50 ms for coarse timers.
    const Clock::time_point start = Clock::now();
    sleeping.store(true);
    const bool woken = platformSleepUntilWoken(20.0);
    const double seconds = secondsSince(start);
    // The waker uses locals of this test by reference, so it must end before they do.
    waker.join();
    EXPECT_TRUE(woken);
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 10.0);
}

TEST(PlatformSleepUntilWoken, RunsItsTimeWhenNobodyWakesIt) {
    platformPrepareThreadWake();
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(platformSleepUntilWoken(0.2));
    const double seconds = secondsSince(start);
    // Timers may end a little early by their granularity.
    EXPECT_GE(seconds, 0.18);
    EXPECT_LT(seconds, 5.0);
}

TEST(PlatformSleepUntilWoken, NothingToSleepReturnsAtOnce) {
    for (const double seconds :
         {0.0, -1.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(platformSleepUntilWoken(seconds)) << seconds;
        EXPECT_LT(secondsSince(start), 1.0) << seconds;
    }
}

}  // namespace
