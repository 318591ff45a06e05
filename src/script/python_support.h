// python_support.h - what the parts of the Python interpreter share with one
// another at the CPython boundary. Include it first: <Python.h> must come
// before any standard header.
//
// Every function states who owns what it returns, and none leaves a Python
// error set unless it says so. Host exceptions are caught where the host
// calls in and where a script calls out, not here.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

class IScriptFactory;
class IScriptValue;
class KorWString;

namespace korpy {

/// The deepest nesting of lists that the conversions take, either way; a
/// list deeper than this, or one that holds itself, is not converted.
constexpr int kMaxListDepth = 1000;

/// Replaces sys.exit so that a script cannot end the host with it: a
/// built-in function, as python2.7's is, named korScriptExitOverride (also
/// in __main__), that raises korScriptExit, a SystemExit subclass defined
/// anew in __main__, made from its argument as python2.7's sys.exit makes
/// its SystemExit (a tuple gives the arguments), on which a run ends as
/// python2.7 would end (runScript). 0, or -1 after printing the error.
int installExitOverride();

/// The line of the console classes' texts that imports the host's package
/// korapp.appdata. A host that offers no directory service names no folder
/// of its own where the package could be, and most such hosts (an SDK
/// host) ship none: there a missing package is no error, and a stand-in
/// StringAppState keeps each key's last text in the runtime. With the
/// service, a missing package is reported at every start, as it should be.
const char* appdataImport();

/// What the console's output classes answer besides write(), as Python's
/// file objects answer it: code that flushes, asks for a terminal or an
/// encoding, or writes many lines at once works on them too. A file without
/// a descriptor raises on fileno() what the runtime's own such files raise
/// (an IOError that is also a ValueError). Both sets of console classes
/// derive from it; each names its stream.
constexpr const char* kConsoleStream =
    "class korConsoleStream:\n"
    "\tsoftspace = 0\n\tencoding = 'utf-8'\n\terrors = 'strict'\n\tmode = 'w'\n\tclosed = False\n"
    "\tnewlines = None\n"
    "\tdef flush(self):\n\t\tpass\n"
    "\tdef writelines(self, lines):\n\t\tfor s in lines:\n\t\t\tself.write(s)\n"
    "\tdef isatty(self):\n\t\treturn False\n"
    "\tdef fileno(self):\n"
    "\t\ttry:\n\t\t\tfrom _io import UnsupportedOperation as korNoDescriptor\n"
    "\t\texcept ImportError:\n\t\t\tkorNoDescriptor = IOError\n"
    "\t\traise korNoDescriptor('fileno')\n";

/// The host value as a new Python object; null, with no Python error set,
/// when the value's kind is none of the six (or a list too deep or cyclic).
PyObject* toPython(IScriptValue* value);

/// The Python object as a new host value with no reference on it; null, with
/// no Python error set, when the object's type is not accepted: also a list
/// too deep or cyclic, and a string holding a NUL, which the host's strings
/// cannot hold.
IScriptValue* fromPython(PyObject* object);
/// fromPython with the factory the caller already holds (null: nothing is
/// converted), for converting many objects in a row.
IScriptValue* fromPython(IScriptFactory* types, PyObject* object);

/// The native function behind every function of `kor`; `self` is the
/// command's name. New reference, or null with a Python error set.
PyObject* scriptCommandCall(PyObject* self, PyObject* args, PyObject* kwargs);

/// Runs source text in __main__ as the runtime's simple-string call does
/// (0, or -1 after printing the traceback to the current sys.stderr), except
/// that a SystemExit ends only this text, never the process.
int runSource(const char* text);

/// runScript for an open file (it stays open), with `fileName` shown in
/// tracebacks.
int runSourceFile(FILE* file, const char* fileName);

/// runScript for an open compiled file (.pyc), read from its start as the
/// runtime's file runner reads one; the file stays open.
int runCompiledFile(FILE* file);

/// Runs a script's text in __main__, compiled under `fileName` (shown in
/// tracebacks, where the source lines are found by it): 0, or -1 after
/// printing the error to the current sys.stderr. A SystemExit ends the
/// script as it ends python2.7, never the process: code None or 0
/// succeeds; any other code fails, printed as python2.7 prints it, an
/// integer code (which python2.7 does not print) as "Script exited.".
int runScript(const std::string& text, const char* fileName);

/// What python2.7 gives a script it runs, for the length of one run:
/// sys.argv, and for a file __file__ and the file's folder first on
/// sys.path. All of it is put back when the scope ends (sys.argv when
/// there was one before); a pending Python error stays pending.
class ScriptScope {
public:
    /// Source text: sys.argv is ['-c'], as for python2.7 -c.
    static ScriptScope forText();
    /// A file: sys.argv is [path] unless the caller has set it itself.
    /// __file__ and sys.argv[0] are the byte string of narrowPathObject
    /// where one names the file, else unicode; the folder is always bytes.
    static ScriptScope forFile(const KorWString& path, bool ownArgv);
    ScriptScope(const ScriptScope&) = delete;
    ScriptScope& operator=(const ScriptScope&) = delete;
    ~ScriptScope();

private:
    explicit ScriptScope(const std::vector<std::string>& argv);
    ScriptScope(const KorWString& path, bool ownArgv);
    void setArgv(PyObject* list);
    void enterFile(PyObject* shown, PyObject* opened);

    bool argvSet_ = false;
    PyObject* oldArgv_ = NULL;
    PyObject* main_ = NULL;
    PyObject* oldFile_ = NULL;
    bool fileSet_ = false;
    PyObject* folder_ = NULL;
};

/// sys.argv for a script started with `args` (UTF-8; the script's path as
/// given, then its arguments), as python2.7 started that way has it: byte
/// strings, and on Windows those of the narrow command line (the ANSI code
/// page) where that form is exact, the path as __file__ is made, else the
/// unicode text. New reference, or null with a Python error set.
PyObject* scriptArgv(const std::vector<std::string>& args);

/// Prints the pending Python error the way the runtime's default handling
/// does (sys.excepthook, sys.last_*), but never exits: a SystemExit is shown
/// as its traceback. Clears the error; does nothing without one.
void printError();

/// Binds `name` in __main__ to a byte string holding `value` exactly.
/// False (after printing the error) when that failed.
bool setMainString(const char* name, const std::string& value);

/// `path` as Python's own file calls (open, os.remove, os.path) take it:
/// unicode where the runtime opens that with the system's wide calls (so
/// that every name reaches the file system), else the bytes of nativePath.
/// New reference, or null with a Python error set.
PyObject* filePathObject(const KorWString& path);

/// What a path that only the wide calls reach becomes as a byte string.
enum class NarrowMiss {
    kStandIn,   // the '?' stand-ins: it names no file (sys.path entries)
    kKeepText,  // it stays the unicode path (__file__, sys.argv[0], AppPath)
};

/// A path object (a byte string, or unicode from filePathObject) as a byte
/// string, which the import machinery and scripts treating paths as bytes
/// need: narrowNativePath where it names the file, else as `miss` says.
/// Byte strings stay as they are. New reference, or null with a Python
/// error set.
PyObject* narrowPathObject(PyObject* path, NarrowMiss miss);

/// The runtime's file object for `path` (filePathObject) or `name`, opened
/// with `mode`. New reference, or null with a Python error set.
PyObject* openFile(const KorWString& path, const char* mode);
PyObject* openFileNamed(PyObject* name, const char* mode);

/// The *.py files of `folder` (a host's folder, as the directory service
/// names it), in the order of their names; none when it cannot be listed.
std::vector<KorWString> startupScripts(const KorWString& folder);

/// Binds `name` in __main__ to filePathObject(`path`). False (after
/// printing the error) when that failed.
bool setMainPath(const char* name, const KorWString& path);

/// Hands "Python interpreter error:\n" + `detail`, translated, to the host's
/// script engine; dropped when the host has none.
void reportScriptError(const KorWString& detail);
/// As reportScriptError, but without an engine the detail goes to standard
/// error after "korpython: ", for the host's own mistakes.
void reportScriptErrorOrPrint(const KorWString& detail);

/// Hands an already translated message to the host's script engine.
void reportTranslated(const KorWString& message);

}  // namespace korpy
