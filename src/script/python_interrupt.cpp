// python_interrupt.cpp - the run levels, their owner thread, and the
// interrupt that travels through them.
#include "script/python_support.h"

#include "script/python_interrupt.h"

#include <pythread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "kor/kortranslate.h"
#include "kor/korwstring.h"
#include "kor/platform/capabilities.h"
#include "kor/platform/signals.h"

namespace {

// The levels, packed into one word so that an interrupt (any thread, or a
// signal handler) always reads a consistent picture: how deep the run is,
// how many of its levels, counted from the outermost, still owe a
// KeyboardInterrupt, and the deepest level whose script code is running.
// Only the run's own thread changes depth and script; the interrupt only
// raises owed.
struct Levels {
    unsigned depth;
    unsigned owed;
    unsigned script;
};

constexpr uint64_t kField = 0xFFFF;
static_assert(korpy::kMaxRunNesting < kField, "the depth of runs fits its field");

Levels unpack(uint64_t word) {
    return {static_cast<unsigned>(word & kField), static_cast<unsigned>((word >> 16) & kField),
            static_cast<unsigned>((word >> 32) & kField)};
}

uint64_t pack(const Levels& levels) {
    return uint64_t(levels.depth) | (uint64_t(levels.owed) << 16) | (uint64_t(levels.script) << 32);
}

std::atomic<uint64_t> gLevels{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the interrupt reads the levels from signal handlers");

// The thread that made the interpreter, as the runtime names it: the only
// one that may start a run. 0 while no interpreter lives.
std::atomic<long> gInterpreterIdent{0};

// The thread of the outermost run, as the runtime and as the platform name
// it; set before the first level counts, cleared after the last one ends.
std::atomic<long> gOwnerIdent{0};
std::atomic<uintptr_t> gOwnerThread{0};

// Interrupts between their look at the levels and their trip of the
// runtime's signal flag: the end of a run waits for them before it clears
// the flag, so that no trip outlives the run.
std::atomic<int> gTripping{0};

// Set while the tripped signal flags are drained between runs; the handler
// then lets a pending interrupt fall. Guarded by the runtime's lock.
bool gFlushing = false;

// Why the runtime may not be used at all, or null; set on the interpreter's
// thread when the interpreter is made and cleared when it goes, before and
// after any other thread can ask.
std::string* gRefusal = nullptr;

// Set when a run was refused for its depth, until the outermost run that
// encloses it has ended.
bool gBoundReached = false;

template <typename Change>
Levels updateLevels(Change change) {
    uint64_t word = gLevels.load(std::memory_order_acquire);
    for (;;) {
        Levels levels = unpack(word);
        change(levels);
        if (gLevels.compare_exchange_weak(word, pack(levels), std::memory_order_acq_rel)) return levels;
    }
}

Levels currentLevels() { return unpack(gLevels.load(std::memory_order_acquire)); }

// The innermost running level pays what it owes: true, with that level's
// debt taken off, when it owes an interrupt; the levels around it keep
// theirs for when control returns to their scripts.
bool takeOwedInterrupt(Levels& levels) {
    const bool owed = levels.depth > 0 && levels.owed >= levels.depth;
    if (owed) levels.owed = levels.depth - 1;
    return owed;
}

bool onRunThread() { return gOwnerIdent.load(std::memory_order_acquire) == PyThread_get_thread_ident(); }

// Whether the calling thread may use the runtime now: with threads started,
// only the thread whose state is current holds the runtime's lock.
bool holdsRuntime() {
    if (!PyEval_ThreadsInitialized()) return true;
    PyThreadState* current = _PyThreadState_Current;
    return current && current->thread_id == PyThread_get_thread_ident();
}

bool onInterpreterThread() { return gInterpreterIdent.load(std::memory_order_acquire) == PyThread_get_thread_ident(); }

// Runs the runtime's tripped signal handlers with the interrupt's own
// handler silenced, so that no request survives into the time between runs.
void flushTrippedSignals() {
    while (gTripping.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    gFlushing = true;
    const int result = PyErr_CheckSignals();
    gFlushing = false;
    if (result < 0) korpy::printError();
}

// The runtime's Python-level SIGINT handler: called (with the lock) at a
// bytecode boundary of the thread that started the runtime, after the
// interrupt or a real SIGINT tripped the runtime's flag. On the run's thread
// it raises only inside the innermost script's own code and defers
// otherwise; anywhere else it raises, as the runtime's default handler does
// (a prompt reading input is cancelled by it).
// Ownership: returns a new reference to None, or null with the error set.
PyObject* interruptHandler(PyObject*, PyObject*) {
    if (gFlushing) Py_RETURN_NONE;
    if (currentLevels().depth > 0 && onRunThread()) {
        bool raise = false;
        updateLevels([&raise](Levels& levels) {
            // A trip that no request of ours marked is a real SIGINT: it
            // asks every running level to stop, as a request does.
            if (levels.owed == 0) levels.owed = levels.depth;
            raise = levels.script == levels.depth && takeOwedInterrupt(levels);
        });
        if (!raise) Py_RETURN_NONE;
    }
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return NULL;
}

PyMethodDef gHandlerMethod = {"interrupt_handler", interruptHandler, METH_VARARGS, NULL};

// The runtime's own time.sleep, for what the wakeable one leaves to it. A
// reference of the runtime that was started last: after a finalised one it
// is merely replaced, never released.
PyObject* gRuntimeSleep = NULL;

// time.sleep where the runtime's own cannot be woken: the same sleep, in a
// wait that the interrupt's wake ends, after which the tripped handler runs
// as at a bytecode boundary. A negative length is refused on any thread.
// Off the run's thread, and for the lengths the runtime treats in ways of
// its own (under a millisecond, none, beyond its range), the runtime's sleep
// runs. While it waits it gives the runtime's lock up, as
// the runtime's sleep does, so that the script's threads go on meanwhile.
// Ownership: returns a new reference to None, or null with the error set.
PyObject* wakeableSleep(PyObject*, PyObject* args) {
    double seconds = 0;
    if (!PyArg_ParseTuple(args, "d:sleep", &seconds)) return NULL;
    // Whole milliseconds within 32 bits, as the runtime's own sleep takes them.
    const double milliseconds = seconds * 1000.0;
    // The runtime's own sleep takes a negative length for some 49 days that
    // nothing ends; this one refuses it with the error python2.7 gives on
    // POSIX systems (its select refuses it).
    if (milliseconds < 0) {
        errno = EINVAL;
        return PyErr_SetFromErrno(PyExc_IOError);
    }
    if (!onRunThread() || !(milliseconds >= 1.0) || milliseconds > 4294967295.0)
        return PyObject_Call(gRuntimeSleep, args, NULL);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // A request that came just before the sleep is raised now.
    if (PyErr_CheckSignals() < 0) return NULL;
    for (double left = seconds; left > 0;) {
        bool woken = false;
        Py_BEGIN_ALLOW_THREADS woken = platformSleepUntilWoken(left);
        Py_END_ALLOW_THREADS
            // A wake that announced nothing (an older one) leaves the sleep to
            // go on for the rest of its time.
            if (woken && PyErr_CheckSignals() < 0) return NULL;
        left = std::chrono::duration<double>(end - Clock::now()).count();
    }
    Py_RETURN_NONE;
}

// The runtime's SIGINT handler before installInterruptHandler replaced it
// (a new reference), or null.
PyObject* gPreviousHandler = NULL;

// Whether time.sleep is the wakeable one of this module.
bool gSleepReplaced = false;

PyMethodDef gSleepMethod = {"sleep", wakeableSleep, METH_VARARGS,
                            "sleep(seconds)\n\nDelay execution for a given number of seconds.  The argument may be\n"
                            "a floating point number for subsecond precision."};

// Ownership: the module and the functions are new references; the
// runtime's sleep is kept in gRuntimeSleep, the new one by the module.
void installWakeableSleep() {
    PyObject* time = PyImport_ImportModule("time");
    PyObject* current = time ? PyObject_GetAttrString(time, "sleep") : NULL;
    PyObject* name = current ? PyString_FromString("time") : NULL;
    const bool installed = current && PyCFunction_Check(current) && PyCFunction_GET_FUNCTION(current) == wakeableSleep;
    PyObject* sleep = name && !installed ? PyCFunction_NewEx(&gSleepMethod, NULL, name) : NULL;
    if (sleep && PyObject_SetAttrString(time, "sleep", sleep) == 0) {
        gRuntimeSleep = current;
        current = NULL;
        gSleepReplaced = true;
    }
    if (PyErr_Occurred()) PyErr_Clear();
    Py_XDECREF(sleep);
    Py_XDECREF(name);
    Py_XDECREF(current);
    Py_XDECREF(time);
}

}  // namespace

namespace korpy {

// Ownership: the module, the number and the function are new references
// dropped at exit.
void installInterruptHandler() {
    PyObject* module = NULL;
    PyObject* number = NULL;
    PyObject* function = NULL;
    PyObject* result = NULL;
    module = PyImport_ImportModule("signal");
    if (module) number = PyObject_GetAttrString(module, "SIGINT");
    if (number) function = PyCFunction_NewEx(&gHandlerMethod, NULL, NULL);
    if (function) {
        // signal.signal() also points the process's SIGINT at the runtime's
        // C handler; the host keeps whatever it had installed.
        const PlatformInterruptKeyState saved = platformSaveInterruptKey();
        result = PyObject_CallMethod(module, const_cast<char*>("signal"), const_cast<char*>("OO"), number, function);
        platformRestoreInterruptKey(saved);
    }
    // Off the runtime's first thread signal.signal() refuses: the interrupt
    // then meets whatever handler the runtime has.
    if (!result) PyErr_Clear();
    // The handler it replaced comes back when the interpreter goes from a
    // runtime that keeps running (one the host started).
    Py_XDECREF(gPreviousHandler);
    gPreviousHandler = result;
    Py_XDECREF(function);
    Py_XDECREF(number);
    Py_XDECREF(module);
    if (!platformCapabilities().runtimeSleepEndsOnWake) installWakeableSleep();
}

// Ownership: the module, the number and the result are new references
// dropped here; the saved handler's reference goes to signal.signal's table.
void restoreInterruptHandler() {
    PyObject* handler = gPreviousHandler;
    gPreviousHandler = NULL;
    PyObject* module = handler ? PyImport_ImportModule("signal") : NULL;
    PyObject* number = module ? PyObject_GetAttrString(module, "SIGINT") : NULL;
    if (number) {
        const PlatformInterruptKeyState saved = platformSaveInterruptKey();
        PyObject* result =
            PyObject_CallMethod(module, const_cast<char*>("signal"), const_cast<char*>("OO"), number, handler);
        platformRestoreInterruptKey(saved);
        Py_XDECREF(result);
    }
    Py_XDECREF(number);
    Py_XDECREF(module);
    Py_XDECREF(handler);
    if (gSleepReplaced && gRuntimeSleep) {
        PyObject* time = PyImport_ImportModule("time");
        if (time) PyObject_SetAttrString(time, "sleep", gRuntimeSleep);
        Py_XDECREF(time);
        gSleepReplaced = false;
    }
    if (PyErr_Occurred()) PyErr_Clear();
}

bool interruptRunningScript() {
    gTripping.fetch_add(1, std::memory_order_acq_rel);
    bool requested = false;
    uint64_t word = gLevels.load(std::memory_order_acquire);
    for (;;) {
        Levels levels = unpack(word);
        if (levels.depth == 0) break;
        levels.owed = levels.depth;
        if (gLevels.compare_exchange_weak(word, pack(levels), std::memory_order_acq_rel)) {
            requested = true;
            break;
        }
    }
    if (requested) {
        // Trips the runtime's SIGINT flag: the next bytecode boundary calls
        // the handler above, and a call that returns as interrupted raises.
        PyErr_SetInterrupt();
        platformWakeThread(gOwnerThread.load(std::memory_order_acquire));
    }
    gTripping.fetch_sub(1, std::memory_order_acq_rel);
    return requested;
}

void claimInterpreterThread() { gInterpreterIdent.store(PyThread_get_thread_ident(), std::memory_order_release); }

void releaseInterpreterThread() { gInterpreterIdent.store(0, std::memory_order_release); }

void refuseRuntime(const std::string& why) {
    delete gRefusal;
    gRefusal = why.empty() ? nullptr : new std::string(why);
}

bool runtimeRefused() { return gRefusal != nullptr; }

bool mayUseRuntime() {
    if (gRefusal) return false;
    if (onInterpreterThread()) return holdsRuntime();
    // Any other thread only as a thread of the runtime's own, holding its
    // lock: a script's thread inside a host command it called.
    if (!PyEval_ThreadsInitialized()) return false;
    PyThreadState* mine = PyGILState_GetThisThreadState();
    return mine && mine == _PyThreadState_Current;
}

void refuseCall() {
    if (gRefusal) {
        reportScriptErrorOrPrint(KorWString::fromUtf8(gRefusal->c_str()));
        return;
    }
    reportScriptErrorOrPrint(
        translate("The Python interpreter is used by the thread that created it; a call from another "
                  "thread was refused."));
}

RunLevel::RunLevel() {
    if (gRefusal) return;
    const long self = PyThread_get_thread_ident();
    // Only the interpreter's thread runs scripts: a second thread of the
    // host, or a script's own thread, is refused before anything of the run
    // touches the runtime.
    if (self != gInterpreterIdent.load(std::memory_order_acquire)) return;
    const Levels now = currentLevels();
    if (now.depth > 0) {
        if (gOwnerIdent.load(std::memory_order_acquire) != self) return;
        if (now.depth >= kMaxRunNesting) {
            tooDeep_ = true;
            return;
        }
    } else {
        if (!holdsRuntime()) return;
        gBoundReached = false;
        platformPrepareThreadWake();
        flushTrippedSignals();
        gOwnerThread.store(platformCurrentThread(), std::memory_order_release);
        gOwnerIdent.store(self, std::memory_order_release);
    }
    depth_ = updateLevels([](Levels& levels) { ++levels.depth; }).depth;
    accepted_ = true;
}

RunLevel::~RunLevel() {
    if (!accepted_) return;
    const Levels after = updateLevels([](Levels& levels) {
        --levels.depth;
        if (levels.owed > levels.depth) levels.owed = levels.depth;
        if (levels.script > levels.depth) levels.script = levels.depth;
    });
    if (after.depth != 0) return;
    flushTrippedSignals();
    gOwnerIdent.store(0, std::memory_order_release);
    gOwnerThread.store(0, std::memory_order_release);
}

bool RunLevel::boundReached() const { return accepted_ && gBoundReached; }

int RunLevel::refuse() const {
    if (tooDeep_) {
        // A run refused for its depth touches no stream and no file, and is
        // reported once: the runs around it fail without a word of their own.
        gBoundReached = true;
        reportScriptError(KorWString(("script runs nested more than " + std::to_string(kMaxRunNesting) +
                                      " deep (a script that runs itself without end?): the run at that "
                                      "depth was refused, and every run around it fails")
                                         .c_str()));
    } else if (gRefusal) {
        refuseCall();
    } else if (currentLevels().depth > 0 && !onRunThread()) {
        reportScriptErrorOrPrint(translate("A script is running on another thread; this run was refused."));
    } else if (onInterpreterThread()) {
        reportScriptErrorOrPrint(
            translate("The Python runtime's lock is not held by the thread that created the interpreter; "
                      "this run was refused."));
    } else {
        refuseCall();
    }
    return -1;
}

ScriptCode::ScriptCode() : previous_(currentLevels().script) {
    const Levels now = updateLevels([](Levels& levels) { levels.script = levels.depth; });
    // The request came while the streams were being redirected.
    if (now.depth > 0 && now.owed >= now.depth) PyErr_SetInterrupt();
}

ScriptCode::~ScriptCode() {
    const unsigned previous = previous_;
    updateLevels([previous](Levels& levels) { levels.script = previous < levels.depth ? previous : levels.depth; });
}

void interruptWinsOverError() {
    if (!PyErr_Occurred() || PyErr_ExceptionMatches(PyExc_SystemExit) ||
        PyErr_ExceptionMatches(PyExc_KeyboardInterrupt))
        return;
    const Levels now = currentLevels();
    if (now.depth == 0 || now.owed < now.depth || now.script != now.depth || !onRunThread()) return;
    bool owed = false;
    updateLevels([&owed](Levels& levels) { owed = takeOwedInterrupt(levels); });
    if (!owed) return;
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    // The trip has nothing left to do (an enclosing level gets its own from
    // what it owes): left pending it would cut into the printing of the
    // report, whose writes run bytecode.
    flushTrippedSignals();
    Py_INCREF(PyExc_KeyboardInterrupt);
    PyErr_Restore(PyExc_KeyboardInterrupt, NULL, traceback);
}

bool raiseOwedInterrupt() {
    const Levels now = currentLevels();
    if (now.depth == 0 || now.owed < now.depth || now.script != now.depth || !onRunThread()) return false;
    // The interrupt wins over whatever the command left.
    PyErr_Clear();
    // A trip still pending is this same request: let the handler take it.
    if (PyErr_CheckSignals() < 0) return true;
    bool raise = false;
    updateLevels([&raise](Levels& levels) { raise = takeOwedInterrupt(levels); });
    if (!raise) return false;
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return true;
}

}  // namespace korpy
