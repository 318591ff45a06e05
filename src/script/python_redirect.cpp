// python_redirect.cpp - the streams around a run: standard error into the
// error file, or both streams into the host's states with the console
// shown, and back again when the run ends.
#include "script/python_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kor/korpath.h"
#include "kor/platform/fileio.h"
#include "platform/native_path.h"
#include "platform/system.h"
#include "script/python_run.h"
#include "kor/services/kordatakeys.h"

namespace {

// The texts that surround a run. The console classes of a file run replace
// those of the start-up script: their write() passes the text on as unicode,
// decoding a byte string as UTF-8 (what a script's print "caf\xc3\xa9" writes
// under a UTF-8 coding line) with what is not UTF-8 replaced, since
// unicode(s) alone would take it as ASCII and fail. One text for the
// process, so that it is compiled once.
// Made at first use, dropped with the compiled texts (a static string would
// be one more initialiser of the library, and outlive an unload's end).
std::string* gConsoleClasses = nullptr;

const char* consoleClasses() {
    if (!gConsoleClasses)
        gConsoleClasses = new std::string(
            std::string("import sys\n") + korpy::appdataImport() + korpy::kConsoleStream +
            "def korConsoleText(s):\n\treturn s if isinstance(s, unicode) else unicode(s, 'utf-8', 'replace')\n"
            "class OutputOverride(korConsoleStream):\n\tname = '<stdout>'\n\tdef __init__(self):\n"
            "\t\tself.ds = StringAppState(\"Python/Output String\")\n\tdef write(self, s):\n"
            "\t\tself.ds.setValue(korConsoleText(s))\nclass ErrorOverride(korConsoleStream):\n"
            "\tname = '<stderr>'\n\tdef __init__(self):\n"
            "\t\tself.ds = StringAppState(\"Python/Error String\")\n\tdef write(self, s):\n"
            "\t\tself.ds.setValue(korConsoleText(s))\nsys.stdout = OutputOverride()\n"
            "sys.stderr = ErrorOverride()\n");
    return gConsoleClasses->c_str();
}
constexpr const char* kConsoleInstall = "sys.stdout = OutputOverride()\nsys.stderr = ErrorOverride()\n";
constexpr const char* kConsoleRestore = "sys.stderr = sys.__stderr__\nsys.stdout = sys.__stdout__\n";

// A run's standard error without console. It answers what the runtime's
// file object answers (through that file, made on first use, for all that
// it does not answer itself) and makes the error file only when it is
// written to or asked for what only the file has (its name, its
// descriptor): most runs write nothing there. A nested run takes the file
// over: _detach() keeps aside what this stream wrote and closes it, and the
// next write puts that back first, in binary mode (written in text mode, the
// CR of every CR LF that Windows put there would gain another), then
// appends in text mode as before. A folder that has gone since the host
// made it is made again, private, as the host makes its own. Once the run
// has closed it, the stream
// passes what is still written through it (a logging handler made during
// the run) to the standard error of the moment, as a stream kept from an
// earlier statement at the Python prompt writes on. When the file cannot be
// made, the failure and what follows go to the process's standard error.
constexpr const char* kErrorStreamClass =
    "import sys\nimport os as _os\nfrom errno import ENOENT as _ENOENT\n"
    "class korErrorStream(object):\n"
    "\tsoftspace = 0\n\tencoding = None\n\terrors = None\n\tnewlines = None\n\tmode = 'w'\n"
    "\t_file = None\n\t_kept = None\n\t_closed = False\n\t_made = False\n\t_borrowed = False\n"
    "\t_private = False\n"
    "\tdef _openFile(self):\n"
    "\t\tif self._private:\n\t\t\t_make()\n"
    "\t\tif self._kept is None:\n\t\t\treturn open(self._name, 'w')\n"
    "\t\tf = open(self._name, 'wb')\n"
    "\t\ttry:\n\t\t\tf.write(self._kept)\n\t\tfinally:\n\t\t\tf.close()\n"
    "\t\tself._kept = None\n"
    "\t\treturn open(self._name, 'a')\n"
    "\tdef _open(self):\n"
    "\t\tif self._file is None:\n"
    "\t\t\ttry:\n"
    "\t\t\t\ttry:\n\t\t\t\t\tself._file = self._openFile()\n"
    "\t\t\t\texcept EnvironmentError as e:\n"
    "\t\t\t\t\tif e.errno != _ENOENT or not _os.path.dirname(self._name):\n\t\t\t\t\t\traise\n"
    "\t\t\t\t\t_os.makedirs(_os.path.dirname(self._name), 0700)\n"
    "\t\t\t\t\tself._file = self._openFile()\n"
    "\t\t\texcept EnvironmentError:\n"
    "\t\t\t\timport traceback\n"
    "\t\t\t\ttraceback.print_exc(file=sys.__stderr__)\n"
    "\t\t\t\tself._file = sys.__stderr__\n\t\t\t\tself._borrowed = True\n"
    "\t\t\telse:\n"
    "\t\t\t\tself._made = True\n\t\t\t\t_keep(self._file)\n"
    "\t\treturn self._file\n"
    "\tdef write(self, s):\n"
    "\t\tif self._closed:\n\t\t\treturn _now(self).write(s)\n"
    "\t\tself._open().write(s)\n"
    "\tdef writelines(self, lines):\n"
    "\t\tif self._closed:\n\t\t\treturn _now(self).writelines(lines)\n"
    "\t\tself._open().writelines(lines)\n"
    "\tdef flush(self):\n"
    "\t\tif self._file is not None and not self._closed:\n\t\t\tself._file.flush()\n"
    "\tdef isatty(self):\n\t\treturn False\n"
    "\tdef close(self):\n"
    "\t\tif self._file is not None and not self._borrowed:\n\t\t\tself._file.close()\n"
    "\t\tself._closed = True\n"
    "\t@property\n\tdef closed(self):\n\t\treturn self._closed\n"
    "\tdef _detach(self):\n"
    "\t\tif self._file is None or self._borrowed:\n\t\t\treturn\n"
    "\t\tself._file.close()\n\t\tself._file = None\n"
    "\t\tf = open(self._name, 'rb')\n"
    "\t\ttry:\n\t\t\tself._kept = f.read()\n\t\tfinally:\n\t\t\tf.close()\n"
    "\tdef __getattr__(self, name):\n"
    "\t\tif name.startswith('__'):\n\t\t\traise AttributeError(name)\n"
    "\t\treturn getattr(_now(self) if self._closed else self._open(), name)\n"
    "def _now(stream):\n"
    "\ts = sys.stderr\n"
    "\treturn sys.__stderr__ if s is stream or s is None else s\n";

// The error file stays this process's: a child a script starts (subprocess
// with redirected streams inherits every inheritable handle on Windows)
// must not hold it open, or the end of the run could not remove it. A file
// object that is not the runtime's own keeps what it has.
// Ownership: `file` is borrowed; returns a new reference to None.
PyObject* keepFromChildren(PyObject*, PyObject* file) {
    FILE* stream = PyFile_Check(file) ? PyFile_AsFile(file) : NULL;
    if (stream) platformKeepFromChildren(fileno(stream));
    Py_RETURN_NONE;
}

PyMethodDef gKeepMethod = {"_keep", keepFromChildren, METH_O, NULL};

PyObject* makePrivateFile(PyObject*, PyObject*);
PyMethodDef gMakeMethod = {"_make", makePrivateFile, METH_NOARGS, NULL};

// The class lives in a namespace of its own, out of the scripts' reach.
PyObject* gStreamGlobals = NULL;
PyObject* gStreamClass = NULL;

// The names that every run sets or asks for, made once (interned, as the
// runtime's own names are), so that no run makes them anew.
struct Names {
    PyObject* errFileName;
    PyObject* fsockErr;
    PyObject* sys;
    PyObject* stderrName;
    PyObject* originalStderr;
    PyObject* streamName;  // the stream's _name
    PyObject* made;
    PyObject* closed;
};
Names gNames = {};

bool makeNames() {
    if (gNames.closed) return true;
    const char* const texts[] = {"errFileName", "fsock_err", "sys",   "stderr",
                                 "__stderr__",  "_name",     "_made", "_closed"};
    PyObject** slots[] = {&gNames.errFileName,    &gNames.fsockErr,   &gNames.sys,  &gNames.stderrName,
                          &gNames.originalStderr, &gNames.streamName, &gNames.made, &gNames.closed};
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        *slots[i] = PyString_InternFromString(texts[i]);
        if (!*slots[i]) return false;
    }
    return true;
}

void forgetNames(bool release) {
    PyObject** slots[] = {&gNames.errFileName,    &gNames.fsockErr,   &gNames.sys,  &gNames.stderrName,
                          &gNames.originalStderr, &gNames.streamName, &gNames.made, &gNames.closed};
    for (PyObject** slot : slots) {
        if (release) Py_XDECREF(*slot);
        *slot = NULL;
    }
}

// Ownership: borrowed (the namespace holds it), or null with a Python error
// set.
PyObject* errorStreamClass() {
    if (gStreamClass) return gStreamClass;
    PyObject* globals = PyDict_New();
    PyObject* keep = NULL;
    PyObject* result = NULL;
    if (!globals || !makeNames()) goto exit;
    if (PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0) goto exit;
    keep = PyCFunction_NewEx(&gKeepMethod, NULL, NULL);
    if (!keep || PyDict_SetItemString(globals, "_keep", keep) != 0) goto exit;
    Py_DECREF(keep);
    keep = PyCFunction_NewEx(&gMakeMethod, NULL, NULL);
    if (!keep || PyDict_SetItemString(globals, "_make", keep) != 0) goto exit;
    result = PyRun_StringFlags(kErrorStreamClass, Py_file_input, globals, globals, NULL);
    if (!result) goto exit;
    gStreamClass = PyDict_GetItemString(globals, "korErrorStream");
    if (!gStreamClass) {
        PyErr_SetString(PyExc_RuntimeError, "the error stream's class was not made");
        goto exit;
    }
    gStreamGlobals = globals;
    globals = NULL;
exit:
    Py_XDECREF(result);
    Py_XDECREF(keep);
    Py_XDECREF(globals);
    return gStreamClass;
}

// The error file's path for the folder the directory service named last,
// in the forms the run needs, and the name Python is handed: composed again
// only when the folder changes.
struct ErrorPathCache {
    KorWString folder;
    std::shared_ptr<const korpy::ErrorPath> path;
    PyObject* name = NULL;  // new reference: filePathObject(path->named)
};
// Made at first use and dropped with the error stream's class: no static
// object of the library has a constructor or a destructor.
ErrorPathCache* gErrorPath = nullptr;

// Without a "macros" folder the file would be a bare name, made in the
// host's working folder of the moment: it is this process's own in the
// system's temporary folder instead, under a name no other process uses.
KorWString temporaryErrorPath() {
    const std::u16string folder = platformTemporaryFolder();
    KorWString path;
    if (!folder.empty()) path = folder.c_str();
    char name[64];
    std::snprintf(name, sizeof name, "korpython-%08x-%08x-%s", platformGetCurrentProcessId(),
                  static_cast<uint32_t>(platformQueryPerformanceCounter()), korfile::kScriptErrors);
    joinPath(path, name);
    return path;
}

std::shared_ptr<const korpy::ErrorPath> errorPathFor(const KorWString& folder) {
    if (!gErrorPath) gErrorPath = new ErrorPathCache;
    if (gErrorPath->path && gErrorPath->folder == folder) return gErrorPath->path;
    auto path = std::make_shared<korpy::ErrorPath>();
    if (folder.isEmpty()) {
        path->path = temporaryErrorPath();
        path->temporary = true;
    } else {
        path->path = folder;
        joinPath(path->path, korfile::kScriptErrors);
    }
    path->named = rootFix(path->path);
    gErrorPath->folder = folder;
    gErrorPath->path = path;
    Py_CLEAR(gErrorPath->name);
    return path;
}

// Ownership: borrowed from the cache, or null with a Python error set.
PyObject* errorPathName(const korpy::ErrorPath& path) {
    if (!gErrorPath->name || gErrorPath->path.get() != &path) {
        Py_CLEAR(gErrorPath->name);
        gErrorPath->name = korpy::filePathObject(path.named);
    }
    return gErrorPath->name;
}

// The error stream's _make(): the temporary error file made anew, empty,
// readable and writable by this user alone. Whatever holds its name (a file
// left behind, or a link someone put there) is removed first, and the file
// is then made only where no other entry appeared meanwhile, so that the
// stream's open by name opens this file: in a temporary folder that others
// may write to (with the sticky bit) nobody else can then replace it.
// Ownership: returns a new reference to None, or null with OSError set.
PyObject* makePrivateFile(PyObject*, PyObject*) {
    if (!gErrorPath || !gErrorPath->path || !gErrorPath->path->temporary) Py_RETURN_NONE;
    const KorWString& path = gErrorPath->path->path;
    if (platformWUnlink(path.wide()) != 0 && errno != ENOENT) goto failed;
    {
        const int32_t fd =
            platformWOpen(path.wide(), kOpenWriteOnly | kOpenCreate | kOpenExclusive | kOpenNoInherit | kOpenBinary,
                          kPermissionRead | kPermissionWrite);
        if (fd == -1) goto failed;
        platformClose(fd);
    }
    Py_RETURN_NONE;
failed:
    // Built here: the runtime's own errno may be another C runtime's.
    const int error = errno;
    const std::string native = nativePath(path.wide());
    PyObject* value = Py_BuildValue("(iss)", error, std::strerror(error), native.c_str());
    if (value) PyErr_SetObject(PyExc_OSError, value);
    Py_XDECREF(value);
    return NULL;
}

// The runtime's sys dictionary, where sys.stderr is set without a lookup
// of the name; borrowed.
PyObject* sysDict() { return PyThreadState_GET()->interp->sysdict; }

// The error stream's own state lives in its instance dictionary (the class
// has no descriptor of these names), read and written there directly.
// Ownership: borrowed, or null (no error set) when the stream has none.
PyObject* streamState(PyObject* stream, PyObject* key) {
    PyObject** dict = _PyObject_GetDictPtr(stream);
    return dict && *dict ? PyDict_GetItem(*dict, key) : NULL;
}

// 0, or -1 with a Python error set. Ownership: `value` is borrowed.
int setStreamState(PyObject* stream, PyObject* key, PyObject* value) {
    PyObject** dict = _PyObject_GetDictPtr(stream);
    if (!dict) return PyObject_SetAttr(stream, key, value);
    if (!*dict && !(*dict = PyDict_New())) return -1;
    return PyDict_SetItem(*dict, key, value);
}

// The innermost run whose standard error is an error stream.
korpy::StreamRedirection* gFileRun = NULL;

bool consoleShown() { return korpy::intState(korkey::kShowScriptingConsole) == 1; }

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
    PyObject* main = korpy::mainModule();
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

}  // namespace

namespace korpy {

const char* appdataImport() {
    if (hostOffersDirectories()) return "from korapp.appdata import *\n";
    return "try:\n\tfrom korapp.appdata import *\nexcept ImportError:\n"
           "\tclass StringAppState(object):\n"
           "\t\t_kept = {}\n"
           "\t\tdef __init__(self, key):\n\t\t\tself.key = key\n"
           "\t\tdef setValue(self, text):\n\t\t\tStringAppState._kept[self.key] = text\n"
           "\t\tdef value(self):\n\t\t\treturn StringAppState._kept.get(self.key, u'')\n";
}

void forgetErrorStreamClass(bool release) {
    if (release) Py_CLEAR(gStreamGlobals);
    gStreamGlobals = NULL;
    gStreamClass = NULL;
    if (gErrorPath && release) Py_CLEAR(gErrorPath->name);
    delete gErrorPath;
    gErrorPath = nullptr;
    delete gConsoleClasses;
    gConsoleClasses = nullptr;
    forgetNames(release);
}

StreamRedirection::StreamRedirection(RunKind kind)
    : outer_(gFileRun), nested_(gFileRun != NULL && gFileRun->stream_ != NULL) {
    path_ = errorPathFor(directoryFor("macros"));
    console_ = consoleShown();
    // The outer run's stream lets go of the shared file, which this run's
    // redirection truncates and its end removes.
    if (nested_) {
        const RecursionHeadroom headroom;
        PyObject* detached = PyObject_CallMethod(outer_->stream_, const_cast<char*>("_detach"), NULL);
        if (!detached) printError();
        Py_XDECREF(detached);
    }
    if (!console_) {
        gFileRun = this;
        redirectToFile(kind);
        return;
    }
    if (kind == RunKind::kFile) {
        // With the console no file is opened: the name stays the byte string
        // of the path that a script may read.
        setMainString("errFileName", nativePath(path_->named.wide()));
        runFixedSource(consoleClasses());
    } else {
        runFixedSource(kConsoleInstall);
    }
}

StreamRedirection::~StreamRedirection() {
    if (!console_) gFileRun = outer_;
    if (nested_) restoreOuter();
    Py_XDECREF(stream_);
}

// What "import sys\nfsock_err = open(errFileName, 'w')\nsys.stderr =
// fsock_err" made, with the error stream in the file's place.
// Ownership: __main__, its dictionary, sys, the class and the name are
// borrowed; the stream is kept in `stream_`.
void StreamRedirection::redirectToFile(RunKind kind) {
    const RecursionHeadroom headroom;
    PyObject* stream = NULL;
    PyObject* dict = NULL;
    PyObject* name = NULL;
    PyObject* cls = errorStreamClass();
    bool ok = false;
    PyObject* main = cls ? mainModule() : NULL;
    if (!main) goto exit;
    dict = PyModule_GetDict(main);
    if (kind == RunKind::kFile) {
        PyObject* sys = PyImport_AddModule("sys");
        if (!sys || PyDict_SetItem(dict, gNames.sys, sys) != 0) goto exit;
    }
    name = errorPathName(*path_);
    if (!name || PyDict_SetItem(dict, gNames.errFileName, name) != 0) goto exit;
    stream = PyObject_CallObject(cls, NULL);
    if (!stream || setStreamState(stream, gNames.streamName, name) != 0 ||
        (path_->temporary && PyObject_SetAttrString(stream, "_private", Py_True) != 0) ||
        PyDict_SetItem(dict, gNames.fsockErr, stream) != 0 || PyDict_SetItem(sysDict(), gNames.stderrName, stream) != 0)
        goto exit;
    stream_ = stream;
    stream = NULL;
    ok = true;
exit:
    if (!ok) printError();
    Py_XDECREF(stream);
}

// Ownership: `made` is borrowed.
bool StreamRedirection::fileWasMade() const {
    PyObject* made = stream_ ? streamState(stream_, gNames.made) : NULL;
    const int truth = made ? PyObject_IsTrue(made) : 0;
    if (truth < 0) PyErr_Clear();
    return truth == 1;
}

// What "sys.stderr = sys.__stderr__\nfsock_err.close()" does; a stream
// that made no file has nothing to close but its state.
// Ownership: sys's dictionary, __main__'s and what they hold are borrowed;
// `result` is new.
void StreamRedirection::restoreFromFile(bool made) {
    const RecursionHeadroom headroom;
    PyObject* result = NULL;
    PyObject* dict = sysDict();
    PyObject* original = PyDict_GetItem(dict, gNames.originalStderr);
    PyObject* main = mainModule();
    PyObject* stream = main ? PyDict_GetItem(PyModule_GetDict(main), gNames.fsockErr) : NULL;
    if (!original) {
        PyErr_SetString(PyExc_AttributeError, "'module' object has no attribute '__stderr__'");
        goto exit;
    }
    if (PyDict_SetItem(dict, gNames.stderrName, original) != 0) goto exit;
    // A script that emptied __main__ (pdb does) leaves the run's own stream
    // to close.
    if (!stream) stream = stream_;
    if (!stream) {
        result = Py_None;
        Py_INCREF(result);
        goto exit;
    }
    if (stream == stream_ && !made) {
        if (setStreamState(stream, gNames.closed, Py_True) != 0) goto exit;
        result = Py_None;
        Py_INCREF(result);
    } else {
        result = PyObject_CallMethod(stream, const_cast<char*>("close"), NULL);
    }
exit:
    if (!result) printError();
    Py_XDECREF(result);
}

int32_t StreamRedirection::finish(int32_t status) {
    if (console_) {
        runFixedSource(kConsoleRestore);
        return status;
    }
    const bool made = fileWasMade();
    restoreFromFile(made);
    const RecursionHeadroom headroom;
    if (made) {
        reportErrorFile(path_->path, status < 0);
        removeErrorFile(path_->named);
    }
    return status;
}

// The outer run's names and its stream as its standard error again, the
// same object that its script may hold.
// Ownership: the pending error is fetched and restored; `name` is new.
void StreamRedirection::restoreOuter() {
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* stream = outer_->stream_;
    PyObject* main = mainModule();
    PyObject* name = stream ? PyObject_GetAttr(stream, gNames.streamName) : NULL;
    if (!main || !name || PyDict_SetItem(PyModule_GetDict(main), gNames.errFileName, name) != 0 ||
        PyDict_SetItem(PyModule_GetDict(main), gNames.fsockErr, stream) != 0 ||
        PyDict_SetItem(sysDict(), gNames.stderrName, stream) != 0)
        PyErr_Clear();
    Py_XDECREF(name);
    PyErr_Restore(type, value, traceback);
}

}  // namespace korpy
