// python_run.cpp - running scripts: the stream redirections around a run,
// the runs themselves, and the report of the error file to the host.
#include "script/python_support.h"

#include <cerrno>
#include <ios>
#include <string>
#include <vector>

#include "kor/korfdstreambuf.h"
#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/korutf8.h"
#include "kor/services/idatastore.h"
#include "kor/services/iscriptengine.h"
#include "platform/fileio.h"
#include "script/scriptinterpreterpython.h"

namespace {

// The texts that surround a run. The console classes of a file run replace
// those of the start-up script: their write() passes unicode(s).
constexpr const char* kConsoleClasses =
    "import sys\nfrom korapp.appdata import *\nclass OutputOverride:\n\tdef __init__(self):\n"
    "\t\tself.ds = StringAppState(\"Python/Output String\")\n\tdef write(self, s):\n"
    "\t\tself.ds.setValue(unicode(s))\nclass ErrorOverride:\n\tdef __init__(self):\n"
    "\t\tself.ds = StringAppState(\"Python/Error String\")\n\tdef write(self, s):\n"
    "\t\tself.ds.setValue(unicode(s))\nsys.stdout = OutputOverride()\n"
    "sys.stderr = ErrorOverride()\n";
constexpr const char* kConsoleInstall = "sys.stdout = OutputOverride()\nsys.stderr = ErrorOverride()\n";
constexpr const char* kFileRedirectForFile =
    "import sys\nfsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n";
constexpr const char* kFileRedirectForString =
    "fsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n";
constexpr const char* kConsoleRestore = "sys.stderr = sys.__stderr__\nsys.stdout = sys.__stdout__\n";
constexpr const char* kFileRestore = "sys.stderr = sys.__stderr__\nfsock_err.close()\n";

// Where Python's standard error goes during one run without console.
struct ErrorFile {
    KorWString path;     // as the rest of the system names files
    std::string native;  // as Python opens it
};

ErrorFile errorFile() {
    ErrorFile file;
    file.path = directoryFor("macros");
    joinPath(file.path, "python_script_errors.log");
    file.native = nativePath(rootFix(file.path).wide());
    return file;
}

// Without a data store every setting reads as its default.
int32_t intState(const char* key) {
    SPtr<IDataStore> store;
    store.acquire();
    return store ? store->getInt(KorCString(KorCString::Borrow, key), 0) : 0;
}

bool consoleShown() { return intState("Scripting/ShowScriptingConsole") == 1; }


// Python writes its tracebacks as UTF-8 here, but a script may write any
// bytes to sys.stderr: those that are not UTF-8 are widened one by one.
KorWString errorText(const std::string& bytes) {
    bool utf8 = false;
    std::u16string units = korUtf16Of(bytes.data(), bytes.size(), KorUtfPolicy::kStrict, &utf8);
    if (!utf8)
        for (char byte : bytes) units.push_back(static_cast<unsigned char>(byte));
    KorWString text;
    text = units.c_str();
    return text;
}

// What the run wrote to its standard error goes to the host's engine: after
// a failure as the interpreter's error report, after a success (warnings,
// a script's own messages) as a message of its own.
void reportErrorFile(const KorWString& path, bool failed) {
    KorIfstream in(path);
    in.unsetf(std::ios_base::skipws);
    std::string bytes;
    if (in.good() && !in.eof()) {
        char byte = 0;
        while (in.get(byte)) bytes.push_back(byte);
    }
    const KorWString message = errorText(bytes);
    if (message.isEmpty()) return;
    if (failed)
        korpy::reportScriptError(message);
    else
        korpy::reportTranslated(message);
}

// True when the pending error is an OSError for a file that does not exist.
// Ownership: the error is fetched and restored as it was; `number` is a new
// reference dropped before returning.
bool pendingErrorIsMissingFile() {
    if (!PyErr_ExceptionMatches(PyExc_OSError)) return false;
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyObject* number = NULL;
    bool missing = false;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value) number = PyObject_GetAttrString(value, "errno");
    if (number && PyInt_Check(number)) missing = PyInt_AsLong(number) == ENOENT;
    if (!number) PyErr_Clear();
    Py_XDECREF(number);
    PyErr_Restore(type, value, traceback);
    return missing;
}

// Removes the error file with __main__'s os.remove, as the run's own texts
// would, and prints a failure to the current sys.stderr unless it only says
// that the file was gone: nested runs share the file, and the innermost one
// to finish has removed it for all of them.
// Ownership: `os` and `result` are new references dropped at exit.
void removeErrorFile(const ErrorFile& file) {
    PyObject* os = NULL;
    PyObject* result = NULL;
    PyObject* main = PyImport_AddModule("__main__");
    if (main)
        os = PyDict_GetItemString(PyModule_GetDict(main), "os");
    else
        PyErr_Clear();
    if (os)
        Py_INCREF(os);
    else
        os = PyImport_ImportModule("os");
    if (!os) goto exit;
    result = PyObject_CallMethod(os, const_cast<char*>("remove"), const_cast<char*>("s"),
                                 file.native.c_str());
exit:
    if (!result) {
        if (pendingErrorIsMissingFile())
            PyErr_Clear();
        else
            korpy::printError();
    }
    Py_XDECREF(result);
    Py_XDECREF(os);
}

// The end python2.7 makes on a SystemExit, without ending the process: code
// None or 0 succeeds; an integer code (int, long or bool) fails without a
// word of python2.7's, so the host's run gets "Script exited." for its
// report; any other code fails, printed with str(). Clears the pending
// SystemExit.
// Ownership: the fetched error and `code` are new references dropped here.
int endOnExit() {
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* code = NULL;
    if (value && PyExceptionInstance_Check(value)) code = PyObject_GetAttrString(value, "code");
    if (!code) {
        PyErr_Clear();
        code = Py_None;
        Py_INCREF(code);
    }
    int status = 0;
    if (code == Py_None) {
        status = 0;
    } else if (PyInt_Check(code) || PyLong_Check(code)) {
        // A long too large for a C long is no 0 either.
        const long number = PyInt_AsLong(code);
        if (number == -1 && PyErr_Occurred()) PyErr_Clear();
        status = number == 0 ? 0 : -1;
        if (status != 0) PySys_WriteStderr("Script exited.\n");
    } else {
        status = -1;
        PyObject* err = PySys_GetObject(const_cast<char*>("stderr"));
        if (!err || PyFile_WriteObject(code, err, Py_PRINT_RAW) != 0) PyErr_Clear();
        PySys_WriteStderr("\n");
    }
    Py_DECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return status;
}

// Ownership: `file` is a new reference dropped after the run; the FILE
// behind it stays the file object's.
int32_t runDebugFile(const KorWString& path, bool ownArgv, int32_t status) {
    const std::string native = nativePath(path.wide());
    PyObject* file = PyFile_FromString(const_cast<char*>(native.c_str()), const_cast<char*>("r"));
    if (!file) {
        // An unreadable file runs nothing and reports nothing.
        PyErr_Clear();
        return status;
    }
    {
        const korpy::ScriptScope scope = korpy::ScriptScope::forFile(native, ownArgv);
        status = korpy::runSourceFile(PyFile_AsFile(file), native.c_str());
    }
    Py_DECREF(file);
    return status;
}

// The file's text, compiled under its own name, in the scope python2.7
// gives a script file. An unreadable or empty file runs nothing.
int32_t runTextFile(const KorWString& path, bool ownArgv, int32_t status) {
    const KorWString text = ScriptInterpreter::readScript(path);
    if (text.isEmpty()) return status;
    const std::string native = nativePath(path.wide());
    const korpy::ScriptScope scope = korpy::ScriptScope::forFile(native, ownArgv);
    return korpy::runScript(text.utf8(), native.c_str());
}

// How a script ended: 0 when it ran to its end, else -1 after printing the
// error, except for a SystemExit (see runScript). Takes the run's result.
int finishScript(PyObject* result) {
    if (result) {
        Py_DECREF(result);
        if (Py_FlushLine()) PyErr_Clear();
        return 0;
    }
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        korpy::printError();
        return -1;
    }
    return endOnExit();
}

// Restores the streams after a run; without console, a failed run's error
// file goes to the host, and the file is removed. Returns `status`.
int32_t finishRun(bool console, const ErrorFile& file, int32_t status) {
    if (console) {
        korpy::runSource(kConsoleRestore);
        return status;
    }
    korpy::runSource(kFileRestore);
    reportErrorFile(file.path, status < 0);
    removeErrorFile(file);
    return status;
}

}  // namespace

namespace korpy {

// Ownership: __main__ and its dictionary are borrowed; `result` is new.
int runSource(const char* text) {
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    PyObject* result = PyRun_StringFlags(text, Py_file_input, dict, dict, NULL);
    if (!result) {
        printError();
        return -1;
    }
    Py_DECREF(result);
    if (Py_FlushLine()) PyErr_Clear();
    return 0;
}

// Ownership: __main__ and its dictionary are borrowed; the result goes to
// finishScript.
int runSourceFile(FILE* file, const char* fileName) {
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    return finishScript(PyRun_FileExFlags(file, fileName, Py_file_input, dict, dict, 0, NULL));
}

// Ownership: __main__ and its dictionary are borrowed; `code` is new and
// dropped after the run; the result goes to finishScript.
int runScript(const std::string& text, const char* fileName) {
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    PyObject* code = Py_CompileStringFlags(text.c_str(), fileName, Py_file_input, NULL);
    if (!code) return finishScript(NULL);
    PyObject* result = PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), dict, dict);
    Py_DECREF(code);
    return finishScript(result);
}

// The runtime's own printing obeys a SystemExit by ending the process; this
// is that printing without the exit. Ownership: the fetched error and the
// hook's arguments and result are new references dropped at exit; the hook
// is borrowed.
void printError() {
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyObject *args = NULL, *result = NULL;
    PyObject* hook = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) return;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (!type) goto exit;
    if (!value) {
        value = Py_None;
        Py_INCREF(value);
    }
    PySys_SetObject(const_cast<char*>("last_type"), type);
    PySys_SetObject(const_cast<char*>("last_value"), value);
    PySys_SetObject(const_cast<char*>("last_traceback"), traceback);
    hook = PySys_GetObject(const_cast<char*>("excepthook"));
    if (!hook) {
        PySys_WriteStderr("sys.excepthook is missing\n");
        PyErr_Display(type, value, traceback);
        goto exit;
    }
    args = PyTuple_Pack(3, type, value, traceback ? traceback : Py_None);
    if (args) result = PyEval_CallObject(hook, args);
    if (!result) {
        // The hook failed (a SystemExit from it included): show both errors.
        PyObject *type2 = NULL, *value2 = NULL, *traceback2 = NULL;
        PyErr_Fetch(&type2, &value2, &traceback2);
        PyErr_NormalizeException(&type2, &value2, &traceback2);
        if (!type2) {
            type2 = Py_None;
            Py_INCREF(type2);
        }
        if (!value2) {
            value2 = Py_None;
            Py_INCREF(value2);
        }
        if (Py_FlushLine()) PyErr_Clear();
        PySys_WriteStderr("Error in sys.excepthook:\n");
        PyErr_Display(type2, value2, traceback2);
        PySys_WriteStderr("\nOriginal exception was:\n");
        PyErr_Display(type, value, traceback);
        Py_XDECREF(type2);
        Py_XDECREF(value2);
        Py_XDECREF(traceback2);
    }
exit:
    Py_XDECREF(result);
    Py_XDECREF(args);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

// Ownership: `text` is a new reference dropped at exit; __main__ borrowed.
bool setMainString(const char* name, const std::string& value) {
    PyObject* text = NULL;
    bool ok = false;
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) goto exit;
    text = PyString_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    if (!text) goto exit;
    ok = PyDict_SetItemString(PyModule_GetDict(main), name, text) == 0;
exit:
    if (!ok) printError();
    Py_XDECREF(text);
    return ok;
}

void reportScriptError(const KorWString& detail) {
    reportTranslated(translate("Python interpreter error:\n%1", detail));
}

void reportTranslated(const KorWString& message) {
    SPtr<IScriptEngine> engine;
    engine.acquire();
    if (engine) engine->reportScriptError(message, 0);
}

}  // namespace korpy

int32_t ScriptInterpreterPython::runFile(const KorWString& path) {
    if (!factory()) return 0;
    try {
        return runFileRedirected(path, true);
    } catch (...) {
        return -1;
    }
}

// One redirection around the whole run: the error file is opened once.
int32_t ScriptInterpreterPython::runFileRedirected(const KorWString& path, bool ownArgv) {
    static_cast<IScriptInterpreter*>(this)->initialize(commandSet_);
    const ErrorFile file = errorFile();
    const bool console = consoleShown();
    korpy::setMainString("errFileName", file.native);
    korpy::runSource(console ? kConsoleClasses : kFileRedirectForFile);

    int32_t status = korpy::runSource(korpy::kExitOverride);
    try {
        if (intState("Advanced/python debug") == 1)
            status = runDebugFile(path, ownArgv, status);
        else
            status = runTextFile(path, ownArgv, status);
    } catch (...) {
        // A host call gave up; the run keeps the status it had.
    }

    return finishRun(console, file, status);
}

int32_t ScriptInterpreterPython::runString(const KorWString& text) {
    if (!factory()) return 0;
    try {
        return runStringRedirected(text);
    } catch (...) {
        return -1;
    }
}

int32_t ScriptInterpreterPython::runStringRedirected(const KorWString& text) {
    const ErrorFile file = errorFile();
    const bool console = consoleShown();
    if (console) {
        korpy::runSource(kConsoleInstall);
    } else {
        korpy::setMainString("errFileName", file.native);
        korpy::runSource(kFileRedirectForString);
    }

    int32_t status = -1;
    try {
        const korpy::ScriptScope scope = korpy::ScriptScope::forText();
        status = korpy::runScript(text.utf8(), "<string>");
    } catch (...) {
        status = -1;
    }

    return finishRun(console, file, status);
}

int32_t ScriptInterpreterPython::runFileWithArguments(const KorWString& path,
                                                      const KorCStringList& args) {
    if (!factory()) return 0;
    try {
        std::vector<char*> argv;
        argv.reserve(static_cast<size_t>(args.count()));
        for (int32_t k = 1; k <= args.count(); ++k) {
            const char* text = args.at(k).text();
            argv.push_back(const_cast<char*>(text ? text : ""));
        }
        // A count of 0 gives sys.argv == [''], the runtime's rule.
        PySys_SetArgvEx(args.count(), argv.empty() ? NULL : argv.data(), 0);
        return runFileRedirected(path, false);
    } catch (...) {
        return -1;
    }
}
