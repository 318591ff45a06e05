// run_control.cpp - the interrupt key's handler and the watchdog thread.
#include <Python.h>

#include "run_control.h"

#include <atomic>
#include <chrono>

#include "kor/script/iscriptinterrupt.h"
#include "kor/platform/signals.h"

namespace {

// Read by the signal handler: plain atomics, set before the handler can run.
std::atomic<IScriptInterrupt*> gInterrupt{nullptr};
std::atomic<uintptr_t> gMainThread{0};
std::atomic<bool> gPrompting{false};
// Set once a script interrupt has been accepted and cleared at both ends of a run; a key press in
// between ends the process.
std::atomic<bool> gPending{false};
std::atomic<bool> gInterrupted{false};
std::atomic<bool> gTimedOut{false};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<uintptr_t>::is_always_lock_free,
              "the signal handler reads these");

void onInterruptKey() {
    if (gPrompting.load()) {
        // The console's line reader returns as interrupted once the runtime
        // has a KeyboardInterrupt to raise.
        PyErr_SetInterrupt();
        platformWakeThread(gMainThread.load());
        return;
    }
    if (gPending.load()) {
        platformWriteStderrNow("\nkorhost: interrupted again, ending at once\n");
        platformExitNow(HostRunControl::kInterruptedExit);
    }
    IScriptInterrupt* interrupt = gInterrupt.load();
    // With no interrupt attached, or when interruptScript() returns false, control falls through
    // to the immediate exit with 130.
    if (interrupt && interrupt->interruptScript()) {
        gPending.store(true);
        gInterrupted.store(true);
        return;
    }
    platformExitNow(HostRunControl::kInterruptedExit);
}

}  // namespace

HostRunControl& HostRunControl::instance() {
    // Allocated and never deleted, so the mutex and condition variable outlive static destruction,
    // when the detached watchdog may still be waiting on them.
    static HostRunControl* control = new HostRunControl();
    return *control;
}

void HostRunControl::attach(IScriptInterrupt* interrupt) {
    gInterrupt.store(interrupt);
    // Both globals are stored before the handler is installed, since a key press may call it at
    // once.
    gMainThread.store(platformCurrentThread());
    platformPrepareThreadWake();
    platformCatchInterruptKey(onInterruptKey);
}

void HostRunControl::setTimeLimit(double seconds, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = seconds;
    limitText_ = text;
    if (!watchdog_.joinable()) {
        // The watchdog lives as long as korhost; it is never joined.
        watchdog_ = std::thread([this] { watch(); });
        watchdog_.detach();
    }
}

void HostRunControl::beginRun() {
    // The flags are cleared before running_ is set: the watchdog cannot time this run until then,
    // so its gTimedOut is not wiped here.
    gPending.store(false);
    gInterrupted.store(false);
    gTimedOut.store(false);
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    // If one run ends and another begins before the watchdog wakes, running_ is true again; the
    // changed number still shows that its run is over.
    ++runNumber_;
    changed_.notify_all();
}

void HostRunControl::endRun() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        changed_.notify_all();
    }
    // Only the pending mark goes; gInterrupted and gTimedOut stay, so the caller can ask about the
    // run after it ends.
    gPending.store(false);
}

bool HostRunControl::interrupted() const { return gInterrupted.load() || gTimedOut.load(); }

bool HostRunControl::timedOut() const { return gTimedOut.load(); }

void HostRunControl::forgetInterrupt() { gInterrupted.store(false); }

std::string HostRunControl::timeLimitLine() const {
    return "korhost: time limit of " + limitText_ + " s reached; the script was interrupted";
}

void HostRunControl::setPrompting(bool prompting) { gPrompting.store(prompting); }

void HostRunControl::watch() {
    platformBlockInterruptKey();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return running_; });
        const unsigned long run = runNumber_;
        const auto runEnded = [this, run] { return !running_ || runNumber_ != run; };
        // At the bound, 1e9 seconds are 1e18 nanoseconds, which still fit in a signed 64-bit count
        // (about 9.2e18).
        if (limit_ > kLongestLimitSeconds) {
            changed_.wait(lock, runEnded);
            continue;
        }
        const auto limit = std::chrono::duration<double>(limit_);
        // True means the run ended in time. The wait releases mutex_, which lets beginRun() and
        // endRun() proceed.
        if (changed_.wait_for(lock, limit, runEnded)) continue;
        // From here to the grace wait mutex_ is held, so endRun() blocks and the interrupt cannot
        // land on a later run.
        gTimedOut.store(true);
        IScriptInterrupt* interrupt = gInterrupt.load();
        if (interrupt) interrupt->interruptScript();
        const auto grace = std::chrono::duration<double>(kGraceSeconds);
        // With a limit of 1 second, the interrupt comes at 1 second and the forced exit at about
        // 6.
        if (changed_.wait_for(lock, grace, runEnded)) continue;
        platformWriteStderrNow((timeLimitLine() + "; it did not stop, ending at once\n").c_str());
        platformExitNow(kTimedOutExit);
    }
}
