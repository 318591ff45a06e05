// python_redirect.cpp - the streams around a run: standard error into the
// error file, or both streams into the host's states with the console
// shown, and back again when the run ends.
#include "script/python_support.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "kor/korpath.h"
#include "platform/fileio.h"
#include "script/python_run.h"

namespace {

// The texts that surround a run. The console classes of a file run replace
// those of the start-up script: their write() passes the text on as unicode,
// decoding a byte string as UTF-8 (what a script's print "caf\xc3\xa9" writes
// under a UTF-8 coding line) with what is not UTF-8 replaced, since
// unicode(s) alone would take it as ASCII and fail.
std::string consoleClasses() {
    return std::string("import sys\nfrom korapp.appdata import *\n") + korpy::kConsoleStream +
               "def korConsoleText(s):\n\treturn s if isinstance(s, unicode) else unicode(s, 'utf-8', 'replace')\n"
               "class OutputOverride(korConsoleStream):\n\tname = '<stdout>'\n\tdef __init__(self):\n"
               "\t\tself.ds = StringAppState(\"Python/Output String\")\n\tdef write(self, s):\n"
               "\t\tself.ds.setValue(korConsoleText(s))\nclass ErrorOverride(korConsoleStream):\n"
               "\tname = '<stderr>'\n\tdef __init__(self):\n"
               "\t\tself.ds = StringAppState(\"Python/Error String\")\n\tdef write(self, s):\n"
               "\t\tself.ds.setValue(korConsoleText(s))\nsys.stdout = OutputOverride()\n"
               "sys.stderr = ErrorOverride()\n";
}
constexpr const char* kConsoleInstall = "sys.stdout = OutputOverride()\nsys.stderr = ErrorOverride()\n";
constexpr const char* kFileRedirectForFile =
    "import sys\nfsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n";
constexpr const char* kFileRedirectForString =
    "fsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n";
constexpr const char* kConsoleRestore = "sys.stderr = sys.__stderr__\nsys.stdout = sys.__stdout__\n";
constexpr const char* kFileRestore = "sys.stderr = sys.__stderr__\nfsock_err.close()\n";

// The error file stays this process's: a child a script starts (subprocess
// with redirected streams inherits every inheritable handle on Windows)
// must not hold it open, or the end of the run could not remove it. A file
// object that is not the runtime's own keeps what it has.
// Ownership: __main__ and the file object are borrowed.
void keepErrorFileFromChildren() {
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* file = main ? PyDict_GetItemString(PyModule_GetDict(main), "fsock_err") : NULL;
    if (!main) PyErr_Clear();
    if (!file || !PyFile_Check(file)) return;
    FILE* stream = PyFile_AsFile(file);
    if (stream) platformKeepFromChildren(fileno(stream));
}

bool consoleShown() { return korpy::intState("Scripting/ShowScriptingConsole") == 1; }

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
// Ownership: `os`, `name` and `result` are new references dropped at exit.
void removeErrorFile(const KorWString& named) {
    PyObject* os = NULL;
    PyObject* name = NULL;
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
    name = korpy::filePathObject(named);
    if (!name) goto exit;
    result = PyObject_CallMethod(os, const_cast<char*>("remove"), const_cast<char*>("O"), name);
exit:
    if (!result) {
        if (pendingErrorIsMissingFile())
            PyErr_Clear();
        else
            korpy::printError();
    }
    Py_XDECREF(result);
    Py_XDECREF(name);
    Py_XDECREF(os);
}

// Runs without console whose standard error goes to the error file now.
int gFileRedirects = 0;

// The kept bytes go back as they were read, in binary mode: written in text
// mode, the CR of every CR LF that Windows put there would gain another.
// The outer run then appends in text mode, as it wrote before.
constexpr const char* kRedirectAgain =
    "fsock_err = open(errFileName, 'wb')\nfsock_err.write(korOuterErrors)\nfsock_err.close()\n"
    "del korOuterErrors\nfsock_err = open(errFileName, 'a')\nsys.stderr = fsock_err\n";

}  // namespace

namespace korpy {

// A run nested in a run without console (a host command the script called
// ran a script) shares the outer run's error file: its redirection
// truncates the file and its end removes it. What the outer run wrote so far
// is kept aside and written back after the nested run, and the outer run's
// redirection is made again, so that its report still holds what it wrote
// before and after, and the nested run's report only its own.
StreamRedirection::StreamRedirection(RunKind kind)
    : console_(false), nested_(gFileRedirects > 0) {
    path_ = directoryFor("macros");
    joinPath(path_, "python_script_errors.log");
    named_ = rootFix(path_);
    console_ = consoleShown();
    if (nested_) keepOuter();
    if (!console_) ++gFileRedirects;
    if (console_) {
        if (kind == RunKind::kFile) {
            // With the console no file is opened: the name stays the byte
            // string of the path that a script may read.
            setMainString("errFileName", nativePath(named_.wide()));
            runSource(consoleClasses().c_str());
        } else {
            runSource(kConsoleInstall);
        }
        return;
    }
    setMainPath("errFileName", named_);
    runSource(kind == RunKind::kFile ? kFileRedirectForFile : kFileRedirectForString);
    keepErrorFileFromChildren();
}

StreamRedirection::~StreamRedirection() {
    if (!console_) --gFileRedirects;
    if (nested_) restoreOuter();
}

int32_t StreamRedirection::finish(int32_t status) {
    if (console_) {
        runSource(kConsoleRestore);
        return status;
    }
    runSource(kFileRestore);
    reportErrorFile(path_, status < 0);
    removeErrorFile(named_);
    return status;
}

// Ownership: the outer name is kept (see the class); the flush result, the
// file object and the bytes read are new references dropped here. A flush
// that fails is accepted: what it could not write is lost either way.
void StreamRedirection::keepOuter() {
    PyObject* main = NULL;
    PyObject* name = NULL;
    PyObject* file = NULL;
    PyObject* bytes = NULL;
    PyObject* err = PySys_GetObject(const_cast<char*>("stderr"));
    PyObject* flushed = err ? PyObject_CallMethod(err, const_cast<char*>("flush"), NULL) : NULL;
    if (!flushed) PyErr_Clear();
    Py_XDECREF(flushed);
    main = PyImport_AddModule("__main__");
    name = main ? PyDict_GetItemString(PyModule_GetDict(main), "errFileName") : NULL;
    PyErr_Clear();
    if (!name || !(PyString_Check(name) || PyUnicode_Check(name))) goto exit;
    outerName_ = name;
    Py_INCREF(outerName_);
    file = openFileNamed(name, "rb");
    bytes = file ? PyObject_CallMethod(file, const_cast<char*>("read"), NULL) : NULL;
    if (bytes && PyString_Check(bytes))
        saved_.assign(PyString_AS_STRING(bytes), static_cast<size_t>(PyString_GET_SIZE(bytes)));
    PyErr_Clear();
exit:
    Py_XDECREF(bytes);
    Py_XDECREF(file);
}

// Ownership: the pending error is fetched and restored; the outer name is
// dropped here.
void StreamRedirection::restoreOuter() {
    if (!outerName_) return;
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* main = PyImport_AddModule("__main__");
    if (main && PyDict_SetItemString(PyModule_GetDict(main), "errFileName", outerName_) == 0 &&
        setMainString("korOuterErrors", saved_)) {
        runSource(kRedirectAgain);
        keepErrorFileFromChildren();
    } else {
        PyErr_Clear();
    }
    Py_CLEAR(outerName_);
    PyErr_Restore(type, value, traceback);
}

}  // namespace korpy
