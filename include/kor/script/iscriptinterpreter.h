// iscriptinterpreter.h - the interfaces through which the host drives a
// script interpreter.
//
// The Python interpreter (class ScriptInterpreterPython, korclassids.h) is
// one object per process: the class factory makes it on the first request
// and keeps a reference of its own. It starts the CPython runtime when it is
// made, unless something else in the process already did; it finalises the
// runtime only if it started it, when it is destroyed, which happens as
// soon as the host has released it and every component (the release that
// comes last ends it; korcomponent.h). A later load starts the runtime
// again in the same process (the runtime's library stays mapped for that);
// extension modules that keep state of their own across a restart are the
// runtime's known limit.
//
// A runtime is never finalised under a running thread: when a thread other
// than the interpreter's still lives in it (a script's daemon thread, or one
// not yet joined) as the host lets go, the interpreter and its runtime stay
// as they are, the plug-in's library stays loaded for good (dlclose leaves
// it mapped), and the next load (EntryPoint again, the same file) gets the
// same interpreter back: the same runtime, __main__ with the earlier
// scripts' names, the thread still running, which had waited for the
// runtime's lock and goes on at the next run. Meanwhile it has none of the
// host's services or commands: a `kor` call it makes before the next load's
// initialize raises RuntimeError. Stopping such threads instead would need
// their cooperation (a thread in a blocking call cannot be stopped), and a
// restart under them crashes the process.
//
// A runtime the host started itself (Py_Initialize before the interpreter
// was made) stays the host's: the interpreter takes its lock for each call
// as an extension module does (PyGILState_Ensure and Release, so a host
// whose Python gave the lock up with PyEval_SaveThread gets it back as it
// was), and when the interpreter goes it gives the runtime back its SIGINT
// handler (and time.sleep, where the plug-in replaced it); the `kor`
// functions a host's code may still hold then raise RuntimeError ("the host
// has released the Python interpreter"), so the library stays loaded for
// good there too.
//
// One copy of the plug-in per process uses the runtime: a second copy (the
// plug-in loaded from another file) makes an interpreter that refuses every
// run (status -1), `initialize` and `keywords`, with the message "Another
// copy of the Python plug-in (PATH) uses the Python runtime of this
// process; ...", and never touches the first copy's `kor`, __main__ or
// handlers. Two copies in one runtime would share all three, and each one's
// unload would pull them from under the other. Once the first copy's
// interpreter is gone, a copy whose interpreter is made afterwards may use
// the runtime.
//
// Services the interpreter asks for, and what happens without them:
//   "IScriptFactory"       mandatory: without it every run returns 0 and runs
//                          nothing; the first such run says so (engine, or
//                          standard error). Looked up when the
//                          interpreter is made (offer it before), and again
//                          by initialize and by a new provider after it was
//                          given back.
//   "IScriptEngine"        optional: script errors are shown through it;
//                          without it they are dropped.
//   "IKorDirService"       optional: "exe" (the folder holding "pyscripts",
//                          whose package korapp.appdata the start-up imports)
//                          and "macros" (where a run's error file goes);
//                          without it both are empty (the working folder).
//                          "macros" is looked up once, at the first run.
//   "IDataStore"           optional: console and debug settings, read at
//                          each run; without it both are off.
//   "IKorAssertHandlerCB"  optional, but without it a failed check ends the
//                          process with exit code 255 (said on standard error).
//   "IKorStrSupport", "IKorTranslatorService", "IBucketMemoryPool": optional
//                          (their headers say what happens without them).
//
// Threads: the interpreter and its runtime belong to the thread that made
// the interpreter; with a runtime of its own the plug-in takes no lock and
// does not touch the global interpreter lock (with the host's, see above). A host command called from a script runs inside the run,
// on the run's thread or on one the script started (services/iscriptengine.h).
// A run, `initialize` or `keywords` asked for on any other thread (a second
// thread of the host, a script's thread asking for a run) is refused without
// touching the runtime: it is reported to the script engine (on standard
// error without one) and fails, while the running script, if any, goes on.
// Only IScriptInterrupt::interruptScript may be called from any thread.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kor/korlist.h"
#include "kor/korobject.h"

class KorWString;
class IScript;
class IScriptCommandSet;

class IScriptInterpreter : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptInterpreter";
    /// Slot 0: the display name, the interpreter's own string.
    virtual const KorWString& name() = 0;
    /// Slot 1: hands over the host's command table (not owned, no reference
    /// taken: it must live as long as the interpreter uses it). The first
    /// call with a table makes one `kor` function per command; commands
    /// added later get none. The first call of all runs the start-up texts
    /// (sys.path, korapp.appdata, the sys.exit override): call it before the
    /// first runString, which, unlike runFile, does not call it itself.
    /// From another thread than the interpreter's it is refused (reported).
    virtual void initialize(IScriptCommandSet* commands) = 0;
    /// Slot 2: whether the path's extension, lowered, is "py".
    virtual bool handlesFile(const KorWString& path) = 0;
    /// Slot 3: "py", the interpreter's own string.
    virtual const KorWString& defaultExtension() = 0;
    /// Slot 4: runs a script file (`path` with '\' or '/' separators); 0 on
    /// success (also when nothing ran: no script factory, an unreadable or
    /// empty file), negative after an error: shown to the script engine, or
    /// with the console shown written to "Python/Error String". A refused
    /// run (from another thread than the interpreter's, see above, or one
    /// nested over 2000 deep) is -1 too, and said to the engine (on standard
    /// error without one).
    virtual int32_t runFile(const KorWString& path) = 0;
    /// Slot 5: runs source text; statuses as for runFile.
    virtual int32_t runString(const KorWString& text) = 0;
    /// Slot 6: writes a recorded script (lent for the call) as source text
    /// on the caller's stream; false when a value could not be written (the
    /// text is still complete).
    virtual bool writeScript(std::ostream& out, IScript* script) = 0;
};

class IScriptInterpreterV2 : public virtual IScriptInterpreter {
public:
    static constexpr const char* lookupName = "IScriptInterpreterV2";
    /// Slot 0: the language's keywords into `out` (the caller's), from index
    /// 1; true, except when it is called from another thread than the
    /// interpreter's: then false, reported, and `out` is left as it was.
    /// Without the host's pool ("IBucketMemoryPool") their texts are the
    /// plug-in's blocks: free them before unloading it.
    virtual bool keywords(KorCStringList& out) = 0;
};

class IPythonScriptInterpreter : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IPythonScriptInterpreter";
    /// Slot 0: runs a file with sys.argv set to `args` (from index 1; the
    /// caller's, only read); statuses as for runFile.
    virtual int32_t runFileWithArguments(const KorWString& path, const KorCStringList& args) = 0;
};
