// python_interrupt.h - who may run scripts, and stopping the running one.
//
// The thread that made the interpreter is the only one that runs scripts.
// Runs are counted in levels: every runFile, runString and
// runFileWithArguments is one level, nested when a host command called by a
// script runs another script. A run asked for on any other thread (a second
// thread of the host, a script's own thread) is refused without touching
// the runtime.
//
// An interrupt marks every level that is running as owing one
// KeyboardInterrupt. The innermost script gets it at its next bytecode
// boundary, through the runtime's own SIGINT machinery (so sleep, select
// and reads of pipes are woken and raise it too); each enclosing script gets
// its own when control comes back to it from the host command it called.
// The texts that redirect and restore the streams around a script are never
// interrupted: a request that arrives while they run waits for the script.
//
// Include after "script/python_support.h".
#pragma once

#include <string>

namespace korpy {

/// Makes the runtime's SIGINT handler the interrupt's own, keeping the
/// process's signal disposition as it was; where the runtime's time.sleep
/// cannot be woken (Windows), puts one in its place that can. Call once
/// after the runtime starts, on its thread.
void installInterruptHandler();

/// Gives the runtime back the SIGINT handler and time.sleep that
/// installInterruptHandler replaced, for a runtime that outlives the
/// interpreter; the process's signal disposition stays as it is. Call on the
/// runtime's first thread, holding its lock.
void restoreInterruptHandler();

/// Makes the calling thread the interpreter's own, when the interpreter is
/// made; released when it is destroyed.
void claimInterpreterThread();
void releaseInterpreterThread();

/// Whether the calling thread may use the runtime now: the interpreter's
/// thread while it holds the runtime's lock, or a script's own thread inside
/// a host command it called (it holds the lock then).
bool mayUseRuntime();

/// Reports a call that came from a thread that may not use the runtime
/// (engine, else standard error), or the refusal below; touches no runtime.
void refuseCall();

/// When the interpreter is made, before anything of the runtime: `why`
/// (reported by every run and keyword list refused for it) keeps every call
/// off the runtime until refuseRuntime("") when the interpreter goes.
void refuseRuntime(const std::string& why);
bool runtimeRefused();

/// Asks the running script to stop; false (and dropped) when none runs.
/// Safe from any thread and from a signal handler.
bool interruptRunningScript();

/// Runs nest when a script calls a host command that runs another script,
/// and every level holds C frames of the runtime, the host and this
/// interpreter: about 1.6 KB in a release build here, so 2000 levels take
/// some 3.2 MB of an 8 MB main-thread stack (ASan's larger frames fit too).
/// The bound lies above the runtime's default recursion limit (1000), which
/// ends a script running itself first; this bound ends it when a script has
/// raised that limit, before the stack does. A host that runs scripts on a
/// thread with a smaller stack needs a smaller bound.
constexpr unsigned kMaxRunNesting = 2000;

/// One level of run, for its lifetime. When it is not accepted nothing of
/// the run may touch the runtime: report the refusal and return its status.
class RunLevel {
public:
    RunLevel();
    ~RunLevel();
    RunLevel(const RunLevel&) = delete;
    RunLevel& operator=(const RunLevel&) = delete;

    bool accepted() const { return accepted_; }
    /// No other run encloses this one.
    bool outermost() const { return accepted_ && depth_ == 1; }
    /// Reports why the run was refused to the host's script engine (else on
    /// standard error), touching no runtime; returns -1.
    int refuse() const;
    /// A run nested in this one was refused for its depth: a script that
    /// runs itself without end would otherwise end as a success, every level
    /// having carried on after the refused run. Such a run fails, and so does
    /// every run around it, up to the outermost.
    bool boundReached() const;

private:
    bool accepted_ = false;
    bool tooDeep_ = false;
    unsigned depth_ = 0;
};

/// Marks the script's own code of the current level as running, for its
/// lifetime. An interrupt that is owed already is raised at its first
/// bytecode.
class ScriptCode {
public:
    ScriptCode();
    ~ScriptCode();
    ScriptCode(const ScriptCode&) = delete;
    ScriptCode& operator=(const ScriptCode&) = delete;

private:
    unsigned previous_;
};

/// After the current level's script ended with an error set: when the level
/// still owes the interrupt, the error becomes its KeyboardInterrupt, at the
/// same place (the call the script was blocked in was woken, and failed its
/// own way before a bytecode could raise the interrupt). A SystemExit stays.
void interruptWinsOverError();

/// After a host command called from the current level's script returned:
/// when that script owes an interrupt, sets KeyboardInterrupt and returns
/// true (the caller then returns NULL); false otherwise, with nothing set.
bool raiseOwedInterrupt();

}  // namespace korpy
