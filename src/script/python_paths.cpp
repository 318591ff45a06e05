// python_paths.cpp - paths as Python objects, in the form the runtime's own
// file calls open. CPython 2.7 on Windows opens a unicode path with the wide
// calls (open, os.remove, os.stat, os.path.abspath all do), but a byte
// string, and every sys.path entry (unicode entries are encoded with the
// ANSI code page's best fit), with the narrow calls in the ANSI code page.
#include "script/python_support.h"

#include <string>

#include "kor/korwstring.h"
#include "kor/platform/fileio.h"
#include "platform/native_path.h"

namespace {

// Ownership: new reference, or null with a Python error set.
PyObject* unicodeOf(const std::u16string& units) {
#if Py_UNICODE_SIZE == 2
    return PyUnicode_FromUnicode(reinterpret_cast<const Py_UNICODE*>(units.data()),
                                 static_cast<Py_ssize_t>(units.size()));
#else
    int littleEndian = -1;
    return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(units.data()), static_cast<Py_ssize_t>(units.size() * 2),
                                 NULL, &littleEndian);
#endif
}

// The UTF-16 units of a unicode object; false with a Python error set.
// Ownership: `bytes` (4-byte runtimes) is a new reference dropped here.
bool unitsOf(PyObject* text, std::u16string* units) {
#if Py_UNICODE_SIZE == 2
    units->assign(reinterpret_cast<const char16_t*>(PyUnicode_AS_UNICODE(text)),
                  static_cast<size_t>(PyUnicode_GET_SIZE(text)));
    return true;
#else
    PyObject* bytes = PyUnicode_EncodeUTF16(PyUnicode_AS_UNICODE(text), PyUnicode_GET_SIZE(text), NULL, -1);
    if (!bytes) return false;
    units->assign(reinterpret_cast<const char16_t*>(PyString_AS_STRING(bytes)),
                  static_cast<size_t>(PyString_GET_SIZE(bytes)) / 2);
    Py_DECREF(bytes);
    return true;
#endif
}

}  // namespace

namespace korpy {

// Ownership: new reference, or null with a Python error set.
PyObject* filePathObject(const KorWString& path) {
    if (platformFileNamesAreWide()) return unicodeOf(nativeWidePath(path.wide()));
    const std::string native = nativePath(path.wide());
    return PyString_FromStringAndSize(native.data(), static_cast<Py_ssize_t>(native.size()));
}

// Ownership: new reference (`path` itself, with a reference added, when it
// is a byte string already or is kept as text), or null with a Python error
// set.
PyObject* narrowPathObject(PyObject* path, NarrowMiss miss) {
    if (!PyUnicode_Check(path)) {
        Py_INCREF(path);
        return path;
    }
    std::u16string units;
    if (!unitsOf(path, &units)) return NULL;
    bool exact = false;
    const std::string narrow = narrowNativePath(units.c_str(), &exact);
    if (!exact && miss == NarrowMiss::kKeepText) {
        Py_INCREF(path);
        return path;
    }
    return PyString_FromStringAndSize(narrow.data(), static_cast<Py_ssize_t>(narrow.size()));
}

// Ownership: `file` is a new reference dropped here; the object opened is
// new, or null with a Python error set.
PyObject* openFile(const KorWString& path, const char* mode) {
    PyObject* name = filePathObject(path);
    if (!name) return NULL;
    PyObject* file = openFileNamed(name, mode);
    Py_DECREF(name);
    return file;
}

// Ownership: the file object is new, or null with a Python error set.
PyObject* openFileNamed(PyObject* name, const char* mode) {
    return PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyFile_Type), const_cast<char*>("Os"), name, mode);
}

// Ownership: `value` is a new reference dropped at exit; __main__ borrowed.
bool setMainPath(const char* name, const KorWString& path) {
    PyObject* value = NULL;
    bool ok = false;
    PyObject* main = PyImport_AddModule("__main__");
    if (main) value = filePathObject(path);
    if (value) ok = PyDict_SetItemString(PyModule_GetDict(main), name, value) == 0;
    if (!ok) printError();
    Py_XDECREF(value);
    return ok;
}

}  // namespace korpy
