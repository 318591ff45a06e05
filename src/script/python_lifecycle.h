// python_lifecycle.h - the interpreter inside a runtime it may share: the
// runtime's lock taken as an extension takes it, the one copy of the
// plug-in that may use the runtime, and the threads that keep it alive.
//
// Include after "script/python_support.h".
#pragma once

#include <string>

namespace korpy {

/// When the interpreter is made: whether the runtime is someone else's (the
/// host started it), and the calling thread as the interpreter's.
void noteRuntimeOwner(bool ownsRuntime);

/// Holds the runtime's lock for its lifetime, taken with PyGILState_Ensure,
/// when the runtime is someone else's and the calling thread is the
/// interpreter's: a host whose Python gave the lock up (PyEval_SaveThread)
/// gets it back as it was at the end of each call. With a runtime of the
/// plug-in's own, or on any other thread, it does nothing (those calls are
/// refused without the lock, as before).
class RuntimeLock {
public:
    RuntimeLock();
    ~RuntimeLock();
    RuntimeLock(const RuntimeLock&) = delete;
    RuntimeLock& operator=(const RuntimeLock&) = delete;

private:
    bool taken_ = false;
    int state_ = 0;
};

/// Makes this copy of the plug-in the runtime's user, with the lock held:
/// "" when it is (or already was); else the path of the other copy that is.
std::string claimRuntime();
/// Gives the claim back (with the lock held), when this copy has it.
void dropRuntimeClaim();

/// Whether a thread of the runtime other than the one holding its lock lives
/// (a script's daemon thread, or one not yet joined); true when nobody
/// holds the lock, since nothing can then be known.
bool otherThreadsAlive();

}  // namespace korpy
