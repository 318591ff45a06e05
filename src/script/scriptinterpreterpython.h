// scriptinterpreterpython.h - the Python script interpreter: owns the
// embedded CPython 2.7 runtime, offers every host command as a function of
// the module `kor`, and runs scripts with standard error redirected into an
// error file or, with the scripting console shown, into host states.
//
// One instance per process (the class factory's singleton); the runtime
// lives as long as the instance, which ends when the host has released
// every component and its own references on it (see korcomponent.h).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kor/korclassids.h"
#include "kor/korcstring.h"
#include "kor/korlist.h"
#include "kor/korwstring.h"
#include "kor/script/iscriptinterpreter.h"
#include "kor/script/iscriptinterrupt.h"
#include "script/scriptinterpreter.h"

class ScriptInterpreterPython : public ScriptInterpreter,
                                public virtual IScriptInterpreterV2,
                                public virtual IPythonScriptInterpreter,
                                public virtual IScriptInterrupt {
public:
    /// Starts the runtime unless someone in the process already did.
    ScriptInterpreterPython();
    /// Finalises the runtime when this object started it.
    ~ScriptInterpreterPython() override;

    /// Stores the command table; the first call with a table creates `kor`,
    /// the first call of all sets up sys.path and runs the start-up texts;
    /// once both are done, the start-up folder's scripts run.
    void initialize(IScriptCommandSet* commands) override;
    int32_t runFile(const KorWString& path) override;
    int32_t runString(const KorWString& text) override;
    /// Puts the coding line first when any argument is a Unicode string.
    bool writeScript(std::ostream& out, IScript* script) override;
    /// The runtime's keyword list, read once per process.
    bool keywords(KorCStringList& out) override;
    int32_t runFileWithArguments(const KorWString& path, const KorCStringList& args) override;
    /// Asks the running script to stop; any thread, signal handlers too.
    bool interruptScript() override;

    /// Writes one value as a Python literal.
    bool formatValue(std::ostream& out, IScriptValue* value) override;

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return kKorScriptInterpreterPythonClassName; }
    /// The host's last reference going back may end the interpreter (the
    /// class factory keeps one of its own).
    void release() override;

    /// Whether the runtime keeps running with this library's functions and
    /// handlers in it once the interpreter is gone: a runtime the host
    /// started, or one of the plug-in's own of which another thread lives;
    /// `*keep` says the second (the interpreter must then stay, since the
    /// runtime cannot be finalised under a running thread).
    bool leavesCodeInRuntime(bool* keep);
    /// Lets go of the host, keeping the runtime: its services and its
    /// command table, which a call of a leftover `kor` function then finds
    /// missing (a RuntimeError); initialize() takes them again.
    void detachHost();
    /// The script factory, given back to the provider that goes and taken
    /// from the one that comes.
    void giveBackServices();
    void retakeServices();

    /// The live interpreter, or null; the conversions and the module
    /// functions reach the host through it.
    static ScriptInterpreterPython* instance() { return instance_; }

    IScriptFactory* scriptFactory() const { return factory(); }
    IScriptCommandSet* commandSet() const { return commandSet_; }

private:
    /// Set by the constructor, cleared by the destructor.
    static ScriptInterpreterPython* instance_;

    /// A run without "IScriptFactory": 0, reported the first time.
    int32_t runWithoutFactory();
    /// A run from the host: `prepare()`, then `run()` as a top-level run
    /// under the runtime lock and the nesting bound; -1 when a host call
    /// gave up.
    template <typename Prepare, typename Run>
    int32_t runFromHost(Prepare prepare, Run run);
    void createModule(IScriptCommandSet* commands);
    void runStartup();
    /// The scripts of the directory service's "startup" folder, each its
    /// own run; once, when `kor` exists and the start-up texts ran.
    void runStartupFolder();
    /// `ownArgv`: sys.argv is [path] for the run; else the caller set it.
    int32_t runFileRedirected(const KorWString& path, bool ownArgv);
    int32_t runStringRedirected(const KorWString& text);

    bool startupDone_ = false;
    bool moduleCreated_ = false;
    /// This object called Py_Initialize, so it finalises the runtime too.
    bool ownsRuntime_ = false;
    /// This copy of the plug-in uses the runtime (no other copy did first).
    bool claimed_ = false;
    bool missingFactoryReported_ = false;
    bool startupFolderDone_ = false;
};
