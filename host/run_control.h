// run_control.h - korhost's hold on the running script: the interrupt key
// and the time limit.
//
//   HostRunControl& control = HostRunControl::instance();
//   control.attach(scripting.interrupt());   // Ctrl-C now reaches scripts
//   control.setTimeLimit(1.0, "1");
//   control.beginRun(); status = scripting.runFile(...); control.endRun();
//   if (control.timedOut()) ... exit 124; if (control.interrupted()) ... 130
//
// Ctrl-C during a run asks the script to stop; a second one while the first
// is still pending (a host command that does not return) ends korhost at
// once with status 130, and so does one when nothing runs. At the console's
// prompt it cancels the line being typed instead.
//
// A run that outlives the time limit is interrupted; if it has not ended
// kGraceSeconds later, korhost ends at once with status 124.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class IScriptInterrupt;

class HostRunControl {
public:
    static constexpr int kInterruptedExit = 130;
    static constexpr int kTimedOutExit = 124;
    static constexpr double kGraceSeconds = 5.0;
    /// Limits beyond this (about 31 years) are waited for without a limit:
    /// the clock's waits count in nanoseconds and would overflow.
    static constexpr double kLongestLimitSeconds = 1e9;

    static HostRunControl& instance();

    /// Installs the interrupt key's handler; `interrupt` may be null (the
    /// key then ends korhost at once).
    void attach(IScriptInterrupt* interrupt);
    /// Limits every later run to `seconds` (> 0); `text` names the limit as
    /// the user wrote it.
    void setTimeLimit(double seconds, const std::string& text);

    void beginRun();
    void endRun();
    /// The last run was interrupted by the key, or by the time limit.
    bool interrupted() const;
    bool timedOut() const;
    /// Forgets that the last run was interrupted by the key: the console
    /// goes on after it, and ends as if it had not been.
    void forgetInterrupt();
    /// The line korhost prints after a run stopped by the time limit.
    std::string timeLimitLine() const;

    /// While set, the key cancels the console's input rather than a run.
    void setPrompting(bool prompting);

private:
    HostRunControl() = default;
    void watch();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread watchdog_;
    double limit_ = 0;
    std::string limitText_;
    bool running_ = false;
    unsigned long runNumber_ = 0;
};
