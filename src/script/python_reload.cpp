// python_reload.cpp - the watch over the user's modules: their source's
// size and modification time when they were imported, compared before each
// top-level run.
#include "script/python_support.h"

#include "script/python_reload.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One module of sys.modules as it was first seen. The map is keyed by the
// module object, which it holds no reference to: an entry whose module
// left sys.modules is forgotten at the next look, and one whose key came
// back as another module is told by its name and __file__.
// Ownership: `file` and `source` are new references (null when absent).
struct Watched {
    std::string name;
    PyObject* file = NULL;    // the module's __file__ as it was
    PyObject* source = NULL;  // the file watched; null: not watched
    PyObject* size = NULL;    // its st_size and st_mtime then (new references)
    PyObject* mtime = NULL;
    unsigned seen = 0;  // the look that last found it
};

void release(Watched& entry) {
    Py_CLEAR(entry.file);
    Py_CLEAR(entry.source);
    Py_CLEAR(entry.size);
    Py_CLEAR(entry.mtime);
}

// Made on first use and freed when the runtime ends; no static object of
// the plug-in is built at load.
struct Watch {
    std::unordered_map<PyObject*, Watched> modules;
    PyObject* stat = NULL;    // os.stat (new reference)
    PyObject* remove = NULL;  // os.remove (new reference)
    PyObject* import = NULL;  // the runtime's own __import__ (new reference)
    std::string library;      // the runtime's own library folder, with its separator
    unsigned look = 0;
    std::vector<PyObject*> watched;  // the modules with a source, in `modules`
    Py_ssize_t knownSize = -1;       // sys.modules' size at the last look
    bool looking = false;            // a look is under way (see noteAll)
    bool missed = false;             // an import's look was left out meanwhile
};

Watch* gWatch = nullptr;
// The host's own package folder, with its separator; none is the user's.
std::string* gHostFolder = nullptr;

// The folder of the runtime's os module, where the standard library and its
// site-packages lie: nothing under it is the user's.
// Ownership: every object here is borrowed.
std::string libraryFolder() {
    PyObject* os = PyDict_GetItemString(PyImport_GetModuleDict(), "os");
    PyObject* file = os && PyModule_Check(os) ? PyDict_GetItemString(PyModule_GetDict(os), "__file__") : NULL;
    if (!file || !PyString_Check(file)) return std::string();
    const std::string path = PyString_AS_STRING(file);
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void noteAll(Watch& w, PyObject* modules);

// __import__ as the runtime's own, and when the import added modules, a
// look that notes them with their source as it is right after the import:
// an edit made later in the same run still counts as a change. `self` is
// the runtime's __import__. New reference, or null with the error set.
PyObject* watchedImport(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* modules = PyImport_GetModuleDict();
    const Py_ssize_t before = modules ? PyDict_Size(modules) : 0;
    PyObject* result = PyObject_Call(self, args, kwargs);
    if (result && gWatch && modules && PyDict_Size(modules) != before) noteAll(*gWatch, modules);
    return result;
}

PyMethodDef gImportMethod = {"__import__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&watchedImport)),
                             METH_VARARGS | METH_KEYWORDS, NULL};

// Puts watchedImport in the place of __builtin__.__import__, with the
// runtime's own text as its documentation.
// Ownership: `doc` and `hook` are new references dropped here; the
// builtins are borrowed; the watch keeps the runtime's __import__.
void watchImports(Watch& w) {
    PyObject* builtins = PyImport_AddModule("__builtin__");
    PyObject* dict = builtins ? PyModule_GetDict(builtins) : NULL;
    PyObject* import = dict ? PyDict_GetItemString(dict, "__import__") : NULL;
    if (!import) {
        PyErr_Clear();
        return;
    }
    Py_INCREF(import);
    w.import = import;
    PyObject* doc = PyObject_GetAttrString(import, "__doc__");
    // The text lives as long as the runtime's __import__, which the watch keeps.
    if (doc && PyString_Check(doc)) gImportMethod.ml_doc = PyString_AS_STRING(doc);
    Py_XDECREF(doc);
    PyErr_Clear();
    PyObject* hook = PyCFunction_NewEx(&gImportMethod, import, NULL);
    if (!hook || PyDict_SetItemString(dict, "__import__", hook) != 0) PyErr_Clear();
    Py_XDECREF(hook);
}

// Ownership: `os` is a new reference dropped here.
Watch* watch() {
    if (gWatch) return gWatch;
    PyObject* os = PyImport_ImportModule("os");
    PyObject* stat = os ? PyObject_GetAttrString(os, "stat") : NULL;
    PyObject* remove = stat ? PyObject_GetAttrString(os, "remove") : NULL;
    Py_XDECREF(os);
    if (!remove) {
        Py_XDECREF(stat);
        PyErr_Clear();
        return nullptr;
    }
    gWatch = new Watch();
    gWatch->stat = stat;
    gWatch->remove = remove;
    gWatch->library = libraryFolder();
    watchImports(*gWatch);
    return gWatch;
}

// The size and modification time of `path` now; false (with no error set)
// when it cannot be read. Ownership: `*size` and `*mtime` become new
// references; the stat result is dropped here.
bool statOf(Watch& w, PyObject* path, PyObject** size, PyObject** mtime) {
    PyObject* result = PyObject_CallFunctionObjArgs(w.stat, path, NULL);
    *size = result ? PyObject_GetAttrString(result, "st_size") : NULL;
    *mtime = *size ? PyObject_GetAttrString(result, "st_mtime") : NULL;
    Py_XDECREF(result);
    if (*mtime) return true;
    Py_CLEAR(*size);
    PyErr_Clear();
    return false;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The bytes of a path object (unicode as UTF-8); empty when it is neither.
// Ownership: `utf8` is a new reference dropped here.
std::string bytesOf(PyObject* path) {
    if (PyString_Check(path)) return std::string(PyString_AS_STRING(path), PyString_GET_SIZE(path));
    std::string bytes;
    PyObject* utf8 = PyUnicode_Check(path) ? PyUnicode_AsUTF8String(path) : NULL;
    if (utf8)
        bytes.assign(PyString_AS_STRING(utf8), PyString_GET_SIZE(utf8));
    else
        PyErr_Clear();
    Py_XDECREF(utf8);
    return bytes;
}

// What to watch of a module first seen: its source file (the .py of a
// compiled module, or the compiled file where there is no source), unless
// it is the script itself, has no file, is an extension (which the runtime
// never loads twice) or lies in the runtime's library or the host's package
// folder.
// Ownership: `file` is borrowed; the entry takes new references.
void describe(Watch& w, Watched& entry, PyObject* module) {
    PyObject* file = PyDict_GetItemString(PyModule_GetDict(module), "__file__");
    if (!file || !(PyString_Check(file) || PyUnicode_Check(file))) return;
    Py_INCREF(file);
    entry.file = file;
    if (entry.name == "__main__") return;
    const std::string bytes = bytesOf(file);
    const bool compiled = endsWith(bytes, ".pyc") || endsWith(bytes, ".pyo");
    if (!compiled && !endsWith(bytes, ".py")) return;
    if (!w.library.empty() && bytes.compare(0, w.library.size(), w.library) == 0) return;
    if (gHostFolder && !gHostFolder->empty() && bytes.size() > gHostFolder->size() &&
        bytes.compare(0, gHostFolder->size(), *gHostFolder) == 0 &&
        (bytes[gHostFolder->size()] == '/' || bytes[gHostFolder->size()] == '\\'))
        return;
    PyObject* source = compiled ? PySequence_GetSlice(file, 0, PySequence_Size(file) - 1) : file;
    if (!source) {
        PyErr_Clear();
        return;
    }
    if (!compiled) Py_INCREF(source);
    if (!statOf(w, source, &entry.size, &entry.mtime)) {
        Py_DECREF(source);
        if (!compiled || !statOf(w, file, &entry.size, &entry.mtime)) return;
        source = file;
        Py_INCREF(source);
    }
    entry.source = source;
}

// Whether the watched source differs from what it was; a source that is
// gone leaves its module be. Ownership: `size` and `mtime` are new
// references dropped here.
bool changed(Watch& w, const Watched& entry) {
    if (!entry.source) return false;
    PyObject* size = NULL;
    PyObject* mtime = NULL;
    if (!statOf(w, entry.source, &size, &mtime)) return false;
    const int sameSize = PyObject_RichCompareBool(size, entry.size, Py_EQ);
    const int sameTime = sameSize == 1 ? PyObject_RichCompareBool(mtime, entry.mtime, Py_EQ) : 0;
    if (sameSize < 0 || sameTime < 0) PyErr_Clear();
    Py_DECREF(size);
    Py_DECREF(mtime);
    return sameSize != 1 || sameTime != 1;
}

// The entry describes `module` under `name` as it is now: the same name and
// the same __file__ (or none then and now).
// Ownership: `file` is borrowed.
bool stillSame(const Watched& entry, const char* name, PyObject* module) {
    if (entry.name != name) return false;
    PyObject* file = PyDict_GetItemString(PyModule_GetDict(module), "__file__");
    if (!file || !entry.file) return file == entry.file;
    const int same = PyObject_RichCompareBool(file, entry.file, Py_EQ);
    if (same < 0) PyErr_Clear();
    return same == 1;
}

// Drops `name` from sys.modules, and with a package every module inside it,
// whose parent the next import makes afresh. Their entries go now: the
// module imported again may take a dropped one's place in memory.
// Ownership: the keys are borrowed from sys.modules while it is read.
void dropModule(Watch& w, PyObject* modules, const std::string& name) {
    std::vector<std::string> names{name};
    const std::string inside = name + ".";
    PyObject *key = NULL, *value = NULL;
    Py_ssize_t pos = 0;
    while (PyDict_Next(modules, &pos, &key, &value))
        if (PyString_Check(key) && std::strncmp(PyString_AS_STRING(key), inside.c_str(), inside.size()) == 0)
            names.emplace_back(PyString_AS_STRING(key));
    for (const std::string& dropped : names)
        if (PyDict_DelItemString(modules, dropped.c_str()) != 0) PyErr_Clear();
    for (auto it = w.modules.begin(); it != w.modules.end();) {
        if (std::find(names.begin(), names.end(), it->second.name) == names.end()) {
            ++it;
            continue;
        }
        w.watched.erase(std::remove(w.watched.begin(), w.watched.end(), it->first), w.watched.end());
        release(it->second);
        it = w.modules.erase(it);
    }
}

// A look over all of sys.modules: new modules are noted, modules gone are
// forgotten, and the list of the watched ones is made anew.
// Ownership: `items` is a new reference dropped at the end; the keys and
// values are borrowed from it.
void noteAll(Watch& w, PyObject* modules) {
    // os.stat lets other threads run, and an import of theirs would look
    // while this look holds entries of the map: it waits for the next look
    // instead, which then looks at everything.
    if (w.looking) {
        w.missed = true;
        return;
    }
    // The items as they are now, for the same reason.
    PyObject* items = PyDict_Items(modules);
    if (!items) {
        PyErr_Clear();
        return;
    }
    w.looking = true;
    w.missed = false;
    const unsigned now = ++w.look;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items); ++i) {
        PyObject* key = PyTuple_GET_ITEM(PyList_GET_ITEM(items, i), 0);
        PyObject* value = PyTuple_GET_ITEM(PyList_GET_ITEM(items, i), 1);
        // None stands for a relative import that found nothing.
        if (!PyModule_Check(value) || !PyString_Check(key)) continue;
        const char* name = PyString_AS_STRING(key);
        auto found = w.modules.find(value);
        if (found != w.modules.end() && stillSame(found->second, name, value)) {
            found->second.seen = now;
            continue;
        }
        if (found != w.modules.end()) {
            release(found->second);
            w.modules.erase(found);
        }
        Watched& entry = w.modules[value];
        entry.name = name;
        entry.seen = now;
        describe(w, entry, value);
    }
    w.watched.clear();
    for (auto it = w.modules.begin(); it != w.modules.end();) {
        if (it->second.seen == now) {
            if (it->second.source) w.watched.push_back(it->first);
            ++it;
            continue;
        }
        release(it->second);
        it = w.modules.erase(it);
    }
    w.knownSize = w.missed ? -1 : PyDict_Size(modules);
    w.looking = false;
    Py_DECREF(items);
}

// The compiled files beside a changed source go: the runtime takes a .pyc
// for current when it was written in the same second as the source (its
// time stamp is whole seconds), so an edit within that second would
// otherwise import the old code. The next import writes it anew.
// Ownership: the suffixes and names are new references dropped here.
void removeCompiled(Watch& w, PyObject* source) {
    const bool unicode = PyUnicode_Check(source);
    if (!endsWith(bytesOf(source), ".py")) return;
    for (const char* suffix : {"c", "o"}) {
        PyObject* tail = unicode ? PyUnicode_FromString(suffix) : PyString_FromString(suffix);
        PyObject* compiled = tail ? PySequence_Concat(source, tail) : NULL;
        PyObject* removed = compiled ? PyObject_CallFunctionObjArgs(w.remove, compiled, NULL) : NULL;
        // Mostly there is none.
        if (!removed) PyErr_Clear();
        Py_XDECREF(removed);
        Py_XDECREF(compiled);
        Py_XDECREF(tail);
    }
}

// Every watched module is still in sys.modules under its name.
// Ownership: the modules found are borrowed.
bool watchedInPlace(Watch& w, PyObject* modules) {
    for (PyObject* module : w.watched)
        if (PyDict_GetItemString(modules, w.modules[module].name.c_str()) != module) return false;
    return true;
}

// Notes what came into sys.modules since the last look (a look over all of
// it only when its size changed or a watched module left its place), and
// with `drop` lets the changed ones leave it.
void look(Watch* w, bool drop) {
    PyObject* modules = PyImport_GetModuleDict();
    if (!w || !modules) return;
    if (PyDict_Size(modules) != w->knownSize || !watchedInPlace(*w, modules)) noteAll(*w, modules);
    if (!drop || w->looking) return;
    // Held for the stats, as in noteAll.
    w->looking = true;
    w->missed = false;
    std::vector<std::string> toDrop;
    for (PyObject* module : w->watched) {
        const Watched& entry = w->modules[module];
        if (!changed(*w, entry)) continue;
        toDrop.push_back(entry.name);
        removeCompiled(*w, entry.source);
    }
    w->looking = false;
    if (w->missed) w->knownSize = -1;
    for (const std::string& name : toDrop) dropModule(*w, modules, name);
    // What the run imports in their place is noted by a whole look.
    if (!toDrop.empty()) w->knownSize = -1;
}

}  // namespace

namespace korpy {

void dropChangedModules() { look(watch(), true); }

void noteImportedModules() {
    if (gWatch) look(gWatch, false);
}

void skipHostFolder(const char* folder) {
    if (!gHostFolder) gHostFolder = new std::string();
    *gHostFolder = folder;
    while (!gHostFolder->empty() && (gHostFolder->back() == '/' || gHostFolder->back() == '\\'))
        gHostFolder->pop_back();
}

void forgetWatchedModules() {
    delete gHostFolder;
    gHostFolder = nullptr;
    if (!gWatch) return;
    for (auto& module : gWatch->modules) release(module.second);
    Py_CLEAR(gWatch->stat);
    Py_CLEAR(gWatch->remove);
    Py_CLEAR(gWatch->import);
    delete gWatch;
    gWatch = nullptr;
}

}  // namespace korpy
