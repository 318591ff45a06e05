// python_run.h - what the files of the run path share: the redirection of
// the streams around a run, the report of what a run wrote to its standard
// error, the end of a script on SystemExit, and the file runs.
//
// Include after "script/python_support.h".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "kor/korwstring.h"

namespace korpy {

/// An integer application state; without a data store every setting reads
/// as its default.
int32_t intState(const char* key, int32_t defaultValue = 0);

/// Where Python's standard error goes during one run without console.
struct ErrorPath {
    KorWString path;   // as the rest of the system names files
    KorWString named;  // as Python is handed it (a drive's root keeps its '\')
    /// No "macros" folder was named: the file is this process's own in the
    /// system's temporary folder, made anew, private, by each run that
    /// writes to it.
    bool temporary = false;
};

/// Which texts redirect the streams: a file run defines the console
/// classes anew, a text run installs those that are there.
enum class RunKind { kFile, kText };

/// The streams of one run, from its start to finish(): with the console
/// shown both go to the host's states, otherwise standard error goes to the
/// run's error stream, which makes the error file of the "macros" folder
/// when the script first writes to it (or asks for its name or descriptor);
/// the file's text reaches the host's engine when the run ends. A run that
/// writes nothing touches no file. A run nested in another shares its error
/// file: the outer run's text so far is kept aside and put back, and the
/// outer run's stream, which a script may hold (a logging handler), writes
/// on after the nested run.
class StreamRedirection {
public:
    explicit StreamRedirection(RunKind kind);
    ~StreamRedirection();
    StreamRedirection(const StreamRedirection&) = delete;
    StreamRedirection& operator=(const StreamRedirection&) = delete;

    /// Restores the streams; without console, reports what the run wrote to
    /// its standard error (as the error report after a failure) and removes
    /// the error file. Returns `status`.
    int32_t finish(int32_t status);

private:
    void redirectToFile(RunKind kind);
    void restoreFromFile(bool made);
    void restoreOuter();
    bool fileWasMade() const;

    bool console_ = false;
    std::shared_ptr<const ErrorPath> path_;
    PyObject* stream_ = NULL;  // new reference: this run's error stream
    /// The error-file run this one is nested in, if any.
    StreamRedirection* outer_ = NULL;
    bool nested_ = false;
};

/// Some levels above the recursion limit for this library's own Python
/// code around a run (the stream texts, the error stream, the printing of
/// an error), for its lifetime: a run that the limit ended is at that depth
/// still, as Python 3 gives the handling of an overflow room. A limit that
/// the code set meanwhile stays.
class RecursionHeadroom {
public:
    RecursionHeadroom() : limit_(Py_GetRecursionLimit()) { Py_SetRecursionLimit(limit_ + kLevels); }
    ~RecursionHeadroom() {
        if (Py_GetRecursionLimit() == limit_ + kLevels) Py_SetRecursionLimit(limit_);
    }
    RecursionHeadroom(const RecursionHeadroom&) = delete;
    RecursionHeadroom& operator=(const RecursionHeadroom&) = delete;

private:
    static constexpr int kLevels = 50;
    int limit_;
};

/// What PyImport_AddModule("__main__") gives (borrowed, or null with a
/// Python error set), found without making the name anew each time.
PyObject* mainModule();

/// runSource for a text of this library's own that lives as long as the
/// process (a literal): compiled at its first run, its code then runs each
/// time, as the same text would.
int runFixedSource(const char* text);
/// Drops the compiled texts and the error stream's class, before the
/// runtime ends (`release`), or forgets them where a runtime that someone
/// else started stays.
void forgetFixedSources(bool release);

/// See forgetFixedSources.
void forgetErrorStreamClass(bool release);
void forgetExitOverride(bool release);
void forgetScriptScope(bool release);

/// What the run at `path` (the error file) wrote goes to the host's engine:
/// after a failure as the interpreter's error report, after a success
/// (warnings, a script's own messages) as a message of its own. Nothing
/// when the file is empty or cannot be read.
void reportErrorFile(const KorWString& path, bool failed);

/// One message to the host: its script engine when it offers one, else
/// standard error after "korpython: ", for what a host author must see.
void reportOrPrint(const KorWString& message);

/// The end python2.7 makes on the pending SystemExit, without ending the
/// process; clears it and returns the run's status.
int endOnExit();

/// How a script ended: 0 when it ran to its end, else -1 after printing the
/// error, except for a SystemExit (endOnExit). Takes the run's result.
int finishScript(PyObject* result);

/// Compiled files are told by their name, as the runtime's file runner
/// tells them when it may not close the file.
bool isCompiledFile(const std::string& native);

/// A file run whose script cannot be read (`error`, an errno value) or was
/// given no path: said through the engine (else on standard error) with the
/// path and the system's reason; returns the failed run's status, -1.
int32_t reportUnreadableScript(const KorWString& path, int error);

/// The file runs of runFile: in debug mode through the runtime's file
/// runner, else the file's bytes compiled under its name. `status` is what
/// the run returns when the file runs nothing.
int32_t runDebugFile(const KorWString& path, bool ownArgv, int32_t status);
int32_t runTextFile(const KorWString& path, bool ownArgv, int32_t status);

}  // namespace korpy
