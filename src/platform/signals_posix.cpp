// signals_posix.cpp - the platform's signals on POSIX.
#include "kor/platform/signals.h"

#include "kor/platform/fileio.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// SIGURG is ignored by default, so a wake that meets no handler (a host that
// reset it) does no harm; it is sent to one thread only.
constexpr int kWakeSignal = SIGURG;

std::atomic<bool> gWakeReady{false};

// What the process had for SIGURG before the wake took it: given back by
// platformReleaseThreadWake, and meanwhile called for every SIGURG that is
// not one of our wakes (the kernel's, for a socket's urgent data).
struct sigaction gHostWake;

bool isOwnWake(const siginfo_t* info) { return info && info->si_code == SI_TKILL && info->si_pid == getpid(); }

void onWake(int signal, siginfo_t* info, void* context) {
    if (isOwnWake(info)) return;
    if (gHostWake.sa_flags & SA_SIGINFO) {
        if (gHostWake.sa_sigaction) gHostWake.sa_sigaction(signal, info, context);
    } else if (gHostWake.sa_handler != SIG_DFL && gHostWake.sa_handler != SIG_IGN) {
        gHostWake.sa_handler(signal);
    }
}

void (*gInterruptHandler)() = nullptr;

void onInterrupt(int) {
    const int saved = errno;
    if (gInterruptHandler) gInterruptHandler();
    errno = saved;
}

static_assert(sizeof(struct sigaction) <= sizeof(PlatformInterruptKeyState::storage), "the saved disposition must fit");

}  // namespace

uintptr_t platformCurrentThread() { return static_cast<uintptr_t>(pthread_self()); }

void platformPrepareThreadWake() {
    if (gWakeReady.load(std::memory_order_acquire)) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onWake;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the point is that the blocking call returns.
    action.sa_flags = SA_SIGINFO;
    if (sigaction(kWakeSignal, &action, &gHostWake) == 0) gWakeReady.store(true, std::memory_order_release);
}

void platformReleaseThreadWake() {
    if (!gWakeReady.exchange(false, std::memory_order_acq_rel)) return;
    sigaction(kWakeSignal, &gHostWake, nullptr);
}

void platformWakeThread(uintptr_t thread) {
    if (!thread || !gWakeReady.load(std::memory_order_acquire)) return;
    pthread_kill(static_cast<pthread_t>(thread), kWakeSignal);
}

// The wake is a signal, which ends nanosleep with EINTR (as any other
// signal with a handler does).
bool platformSleepUntilWoken(double seconds) {
    if (!(seconds > 0)) return false;
    // About 30 years: far beyond any sleep, well within time_t.
    constexpr double kLongest = 1e9;
    if (seconds > kLongest) seconds = kLongest;
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    struct timespec span;
    span.tv_sec = static_cast<time_t>(whole);
    span.tv_nsec = static_cast<long>(fraction * 1e9);
    return nanosleep(&span, nullptr) != 0 && errno == EINTR;
}

bool platformCatchInterruptKey(void (*handler)()) {
    gInterruptHandler = handler;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(SIGINT, &action, nullptr) == 0;
}

PlatformInterruptKeyState platformSaveInterruptKey() {
    PlatformInterruptKeyState state;
    struct sigaction current;
    if (sigaction(SIGINT, nullptr, &current) == 0) {
        std::memcpy(state.storage, &current, sizeof current);
        state.saved = true;
    }
    return state;
}

void platformRestoreInterruptKey(const PlatformInterruptKeyState& state) {
    if (!state.saved) return;
    struct sigaction saved;
    std::memcpy(&saved, state.storage, sizeof saved);
    sigaction(SIGINT, &saved, nullptr);
}

void platformWriteStderrNow(const char* text) { platformWriteAll(2, text, std::strlen(text)); }

void platformExitNow(int code) { _exit(code); }

bool platformIsTerminal(int fd) { return isatty(fd) == 1; }

void platformBlockInterruptKey() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
