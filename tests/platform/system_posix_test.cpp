// What only the POSIX side of the platform's memory figures, counter and
// process ID can be asked: the address-space limit, nanoseconds, getpid.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system.h"

namespace {

constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

// Lowers this process's address-space limit to 8 GiB (or the hard limit)
// and exits 0 when the figures follow it, else with the failed check.
[[noreturn]] void checkUnderLimit(rlim_t hardLimit) {
    struct rlimit lower;
    lower.rlim_cur = rlim_t(8) << 30;
    lower.rlim_max = hardLimit;
    if (hardLimit != RLIM_INFINITY && hardLimit < lower.rlim_cur) lower.rlim_cur = hardLimit;
    if (setrlimit(RLIMIT_AS, &lower) != 0) std::exit(2);
    PlatformMemoryStatus limited;
    if (!platformGlobalMemoryStatusEx(&limited)) std::exit(3);
    if (limited.totalVirtual != lower.rlim_cur) std::exit(4);
    if (limited.availVirtual >= limited.totalVirtual) std::exit(5);
    std::exit(0);
}

TEST(PlatformMemoryStatus, VirtualFiguresFollowTheAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    PlatformMemoryStatus status;
    ASSERT_TRUE(platformGlobalMemoryStatusEx(&status));
    if (limit.rlim_cur == RLIM_INFINITY)
        EXPECT_EQ(status.totalVirtual, kUserAddressSpace);
    else
        EXPECT_EQ(status.totalVirtual, limit.rlim_cur);
    // The address space in use is at least this program's code and stacks.
    EXPECT_LT(status.availVirtual, status.totalVirtual - (uint64_t(1) << 20));

    // Under a limit, the figures are the limit's; checked in a child, which
    // may lower its own limit.
    EXPECT_EXIT(checkUnderLimit(limit.rlim_max),
        ::testing::ExitedWithCode(0), "");
}

TEST(PlatformCounter, IsMonotonicNanoseconds) {
    const int64_t before = platformQueryPerformanceCounter();
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const int64_t after = platformQueryPerformanceCounter();
    EXPECT_GE(after - before, 20 * 1000 * 1000) << "the counter counts nanoseconds";
    EXPECT_LT(after - before, int64_t(60) * 1000 * 1000 * 1000);
}

TEST(PlatformProcess, IdIsTheProcesss) {
    EXPECT_EQ(platformGetCurrentProcessId(), static_cast<uint32_t>(getpid()));
    EXPECT_EXIT(std::exit(platformGetCurrentProcessId() == static_cast<uint32_t>(getpid()) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
