// python_script_scope.cpp - what python2.7 gives a script it runs (sys.argv;
// for a file, __file__ and the file's folder first on sys.path), set for
// one run and put back after it.
#include "script/python_support.h"

#include "platform/native_path.h"
#include "script/python_run.h"

namespace {

// A new list of byte strings; null with a Python error set.
PyObject* stringList(const std::vector<std::string>& items) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (!list) return NULL;
    for (size_t i = 0; i < items.size(); ++i) {
        PyObject* item = PyString_FromStringAndSize(items[i].data(), static_cast<Py_ssize_t>(items[i].size()));
        if (!item) {
            Py_DECREF(list);
            return NULL;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);  // steals `item`
    }
    return list;
}

// The folder python2.7 puts first on sys.path for a script: that of the
// file the path finally names, symbolic links resolved, as a byte string
// the import machinery opens. New reference, or null with a Python error
// set. Where the system resolves the path itself, its answer is the one
// os.path.realpath gives, without the runtime's path module walking every
// part of it.
// Ownership: `paths` (os.path), `real` and `folder` are new references
// dropped here.
PyObject* scriptFolder(PyObject* opened) {
    std::string resolved;
    if (PyString_Check(opened) && platformResolvedPath(PyString_AS_STRING(opened), &resolved)) {
        // posixpath.dirname: up to the last '/', without the trailing ones
        // unless it is the root.
        std::string head = resolved.substr(0, resolved.rfind('/') + 1);
        if (head.find_first_not_of('/') != std::string::npos) head.erase(head.find_last_not_of('/') + 1);
        return PyString_FromStringAndSize(head.data(), static_cast<Py_ssize_t>(head.size()));
    }
    PyObject* paths = PyImport_ImportModule("os.path");
    if (!paths) return NULL;
    PyObject* real = PyObject_CallMethod(paths, const_cast<char*>("realpath"), const_cast<char*>("O"), opened);
    PyObject* folder = NULL;
    PyObject* narrow = NULL;
    if (real) folder = PyObject_CallMethod(paths, const_cast<char*>("dirname"), const_cast<char*>("O"), real);
    if (folder) narrow = korpy::narrowPathObject(folder, korpy::NarrowMiss::kStandIn);
    Py_XDECREF(folder);
    Py_XDECREF(real);
    Py_DECREF(paths);
    return narrow;
}

// One argument of a script, as python2.7 started with it has it: where
// names are bytes, the bytes as given; on Windows the narrow form of the
// command line (the ANSI code page) where that is exact, the script's path
// (the first) as __file__ is made, and otherwise the unicode text.
// Ownership: `text` is a new reference dropped here; the result is new, or
// null with a Python error set.
PyObject* argumentObject(const std::string& utf8, bool path) {
    if (!platformFileNamesAreWide())
        return PyString_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
    PyObject* text = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
    if (!text) return NULL;
    PyObject* result = NULL;
    std::string narrow;
    if (path)
        result = korpy::narrowPathObject(text, korpy::NarrowMiss::kKeepText);
    else if (narrowNativeText(utf8, &narrow))
        result = PyString_FromStringAndSize(narrow.data(), static_cast<Py_ssize_t>(narrow.size()));
    else
        return text;
    Py_DECREF(text);
    return result;
}

// "argv", interned once, and the ['-c'] of text runs, kept for the next
// one while nobody else holds it.
PyObject* gArgvName = NULL;
PyObject* gTextArgv = NULL;

// Ownership: borrowed (from the cache), or null with a Python error set.
PyObject* textArgv(const std::vector<std::string>& argv) {
    if (gTextArgv && Py_REFCNT(gTextArgv) == 1 && PyList_GET_SIZE(gTextArgv) == 1) {
        PyObject* item = PyList_GET_ITEM(gTextArgv, 0);
        if (PyString_CheckExact(item) && PyString_GET_SIZE(item) == 2 && argv.size() == 1 &&
            argv[0] == PyString_AS_STRING(item))
            return gTextArgv;
    }
    Py_CLEAR(gTextArgv);
    gTextArgv = stringList(argv);
    return gTextArgv;
}

// sys.argv set as PySys_SetObject sets it; 0, or -1 with a Python error set.
// Ownership: `value` is borrowed (sys keeps its own reference).
int setSysArgv(PyObject* value) {
    if (!gArgvName) gArgvName = PyString_InternFromString("argv");
    PyObject* sysdict = PyThreadState_GET()->interp->sysdict;
    if (!gArgvName || !sysdict) return -1;
    return PyDict_SetItem(sysdict, gArgvName, value);
}

// sys.argv as PySys_GetObject gives it: borrowed, or null (no error set).
PyObject* sysArgv() {
    if (!gArgvName) gArgvName = PyString_InternFromString("argv");
    PyObject* sysdict = PyThreadState_GET()->interp->sysdict;
    if (!gArgvName || !sysdict) {
        PyErr_Clear();
        return NULL;
    }
    return PyDict_GetItem(sysdict, gArgvName);
}

}  // namespace

namespace korpy {

void forgetScriptScope(bool release) {
    if (release) {
        Py_CLEAR(gArgvName);
        Py_CLEAR(gTextArgv);
    }
    gArgvName = NULL;
    gTextArgv = NULL;
}

// Ownership: the list is new, or null with a Python error set; each item is
// new and goes to the list.
PyObject* scriptArgv(const std::vector<std::string>& args) {
    // No arguments at all give [''], the runtime's rule.
    const std::vector<std::string> given = args.empty() ? std::vector<std::string>{""} : args;
    PyObject* list = PyList_New(0);
    for (size_t i = 0; list && i < given.size(); ++i) {
        PyObject* item = argumentObject(given[i], i == 0);
        if (!item || PyList_Append(list, item) != 0) Py_CLEAR(list);
        Py_XDECREF(item);
    }
    return list;
}

ScriptScope::ScriptScope(const std::vector<std::string>& argv) {
    PyObject* list = textArgv(argv);
    if (!list) {
        printError();
        return;
    }
    setArgv(list);
}

// Ownership: `opened`, `shown` and `list` are new references dropped here.
ScriptScope::ScriptScope(const KorWString& path, bool ownArgv) {
    PyObject* opened = filePathObject(path);
    PyObject* shown = opened ? narrowPathObject(opened, NarrowMiss::kKeepText) : NULL;
    if (!shown) {
        printError();
        Py_XDECREF(opened);
        return;
    }
    if (ownArgv) {
        PyObject* list = PyList_New(1);
        if (list) {
            Py_INCREF(shown);
            PyList_SET_ITEM(list, 0, shown);  // steals the reference added
            setArgv(list);
            Py_DECREF(list);
        } else {
            printError();
        }
    }
    enterFile(shown, opened);
    Py_DECREF(shown);
    Py_DECREF(opened);
}

ScriptScope ScriptScope::forText() {
    static const std::vector<std::string> commandLine = {"-c"};
    return ScriptScope(commandLine);
}

ScriptScope ScriptScope::forFile(const KorWString& path, bool ownArgv) { return ScriptScope(path, ownArgv); }

// Ownership: the old sys.argv is kept as a new reference until the end;
// `list` stays the caller's.
void ScriptScope::setArgv(PyObject* list) {
    oldArgv_ = sysArgv();
    Py_XINCREF(oldArgv_);
    if (setSysArgv(list) == 0) {
        argvSet_ = true;
    } else {
        Py_CLEAR(oldArgv_);
        printError();
    }
}

// `shown` becomes __file__; the folder comes from `opened`, the form the
// file calls take.
// Ownership: __main__'s dictionary is borrowed for the life of the scope
// (the module lives as long as the runtime); the old __file__ and the
// folder are new references kept until the end.
void ScriptScope::enterFile(PyObject* shown, PyObject* opened) {
    PyObject* main = mainModule();
    if (!main) {
        printError();
        return;
    }
    main_ = PyModule_GetDict(main);
    oldFile_ = PyDict_GetItemString(main_, "__file__");
    Py_XINCREF(oldFile_);
    if (PyDict_SetItemString(main_, "__file__", shown) == 0)
        fileSet_ = true;
    else
        printError();

    folder_ = scriptFolder(opened);
    PyObject* path = PySys_GetObject(const_cast<char*>("path"));
    if (!folder_ || !path || !PyList_Check(path) || PyList_Insert(path, 0, folder_) != 0) {
        Py_CLEAR(folder_);
        printError();
    }
}

// Puts back what the run found, keeping any error the run left pending.
// Ownership: every reference the scope kept is dropped here.
ScriptScope::~ScriptScope() {
    if (!argvSet_ && !fileSet_ && !folder_) return;
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    if (folder_) {
        // The entry this scope put in, wherever the script moved it; a script
        // that replaced sys.path has dropped it already.
        PyObject* path = PySys_GetObject(const_cast<char*>("path"));
        if (path && PyList_Check(path)) {
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(path); ++i) {
                if (PyList_GET_ITEM(path, i) != folder_) continue;
                if (PySequence_DelItem(path, i) != 0) PyErr_Clear();
                break;
            }
        }
        Py_DECREF(folder_);
    }
    if (fileSet_) {
        const int failed =
            oldFile_ ? PyDict_SetItemString(main_, "__file__", oldFile_) : PyDict_DelItemString(main_, "__file__");
        if (failed) PyErr_Clear();
    }
    Py_XDECREF(oldFile_);
    // sys.argv always exists: a run that found none leaves its own.
    if (argvSet_ && oldArgv_ && setSysArgv(oldArgv_) != 0) PyErr_Clear();
    Py_XDECREF(oldArgv_);
    PyErr_Restore(type, value, traceback);
}

}  // namespace korpy
