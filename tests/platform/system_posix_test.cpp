// What only the POSIX side of the platform's memory figures, counter and
// process ID can be asked: the address-space limit, nanoseconds, the ID a
// child sees.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "system/process.h"
#include "platform/system.h"
#include "testing/file_support.h"
#include "testing/fresh_process.h"
#include "testing/scratch_folder.h"

namespace {

uint64_t addressOf(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(PlatformMemoryStatus, TheAddressSpaceHoldsWhatTheProcessHasMapped) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    PlatformMemoryStatus status;
    ASSERT_TRUE(platformGlobalMemoryStatusEx(&status));
    if (limit.rlim_cur != RLIM_INFINITY) {
        EXPECT_EQ(status.totalVirtual, limit.rlim_cur);
    }
    // Every address the process holds lies inside the space: its stack,
    // its code, and a mapping made now (which the system puts high).
    const int onTheStack = 0;
    void* mapped = mmap(nullptr, 1 << 16, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    for (uint64_t held :
         {addressOf(&onTheStack), addressOf(reinterpret_cast<const void*>(&addressOf)), addressOf(mapped)})
        EXPECT_LT(held, status.totalVirtual) << std::hex << held;
    munmap(mapped, 1 << 16);
    // The address space in use is at least this program's code and stacks.
    EXPECT_LT(status.availVirtual, status.totalVirtual - (uint64_t(1) << 20));
}

// A process of its own, which may lower its own limit.
KOR_FRESH_TEST(PlatformMemoryStatus, VirtualFiguresFollowTheAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    struct rlimit lower = limit;
    lower.rlim_cur = rlim_t(8) << 30;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < lower.rlim_cur) lower.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lower), 0);
    PlatformMemoryStatus limited;
    ASSERT_TRUE(platformGlobalMemoryStatusEx(&limited));
    EXPECT_EQ(limited.totalVirtual, lower.rlim_cur);
    EXPECT_LT(limited.availVirtual, limited.totalVirtual);
}

TEST(PlatformCounter, IsMonotonicNanoseconds) {
    const int64_t before = platformQueryPerformanceCounter();
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const int64_t after = platformQueryPerformanceCounter();
    EXPECT_GE(after - before, 20 * 1000 * 1000) << "the counter counts nanoseconds";
    EXPECT_LT(after - before, int64_t(60) * 1000 * 1000 * 1000);
}

TEST(PlatformProcess, IdIsTheOneAChildSeesAsItsParents) {
    const std::string folder = kortest::makeScratchFolder("process-id");
    ASSERT_FALSE(folder.empty());
    const std::string out = folder + "/out";
    ASSERT_EQ(platformRunProgram("/bin/sh", {"-c", "echo $PPID"}, "", out, ""), 0);
    EXPECT_EQ(kortest::readFile(out), std::to_string(platformGetCurrentProcessId()) + "\n");
    kortest::removeScratchFolder(folder);
}

}  // namespace
