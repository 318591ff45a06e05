// What only the POSIX side of the thread wake can be asked: the wake is
// SIGURG, which the process may have had a use for before.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "kor/platform/signals.h"

namespace {

std::atomic<int> gHostUrgent{0};
void hostUrgent(int) { gHostUrgent.fetch_add(1); }

// The wake borrows SIGURG: a host's own handler for it still hears the
// SIGURGs that are not wakes, never the wakes, and has its place back once
// the wake is released.
TEST(PlatformThreadWake, LeavesTheHostsSigurgToTheHost) {
    platformReleaseThreadWake();
    struct sigaction host;
    std::memset(&host, 0, sizeof host);
    host.sa_handler = hostUrgent;
    sigemptyset(&host.sa_mask);
    ASSERT_EQ(sigaction(SIGURG, &host, nullptr), 0);
    gHostUrgent.store(0);

    platformPrepareThreadWake();
    platformWakeThread(platformCurrentThread());
    EXPECT_EQ(gHostUrgent.load(), 0) << "a wake is not the host's";
    union sigval value;
    value.sival_int = 0;
    ASSERT_EQ(sigqueue(getpid(), SIGURG, value), 0);  // as another sender's
    EXPECT_EQ(gHostUrgent.load(), 1);

    platformReleaseThreadWake();
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGURG, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &hostUrgent);
    raise(SIGURG);
    EXPECT_EQ(gHostUrgent.load(), 2);

    signal(SIGURG, SIG_DFL);
    platformPrepareThreadWake();  // as the other cases expect it
}

}  // namespace
