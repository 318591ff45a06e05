// python_startup.cpp - the scripts of the host's start-up folder.
#include "script/python_support.h"

#include <cstring>
#include <string>
#include <vector>

#include "kor/korpath.h"
#include "kor/korwstring.h"

namespace {

// The UTF-8 bytes of a name listed by os.listdir (bytes or unicode); empty
// when it is neither. Ownership: `utf8` is a new reference dropped here.
std::string nameBytes(PyObject* name) {
    if (PyString_Check(name)) return std::string(PyString_AS_STRING(name), PyString_GET_SIZE(name));
    std::string bytes;
    PyObject* utf8 = PyUnicode_Check(name) ? PyUnicode_AsUTF8String(name) : NULL;
    if (utf8) bytes.assign(PyString_AS_STRING(utf8), PyString_GET_SIZE(utf8));
    PyErr_Clear();
    Py_XDECREF(utf8);
    return bytes;
}

bool isScriptName(const std::string& name) {
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0 && name.find('\0') == std::string::npos;
}

}  // namespace

namespace korpy {

// Ownership: `folderName`, `os`, `path`, `listed`, `joined` and `isFile` are
// new references dropped by the end; the listed names are borrowed.
std::vector<KorWString> startupScripts(const KorWString& folder) {
    std::vector<KorWString> scripts;
    PyObject* folderName = filePathObject(folder);
    PyObject* os = folderName ? PyImport_ImportModule("os") : NULL;
    PyObject* path = os ? PyObject_GetAttrString(os, "path") : NULL;
    PyObject* listed =
        path ? PyObject_CallMethod(os, const_cast<char*>("listdir"), const_cast<char*>("O"), folderName) : NULL;
    if (listed && PyList_Check(listed) && PyList_Sort(listed) == 0) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(listed); ++i) {
            PyObject* name = PyList_GET_ITEM(listed, i);
            const std::string bytes = nameBytes(name);
            if (!isScriptName(bytes)) continue;
            PyObject* joined =
                PyObject_CallMethod(path, const_cast<char*>("join"), const_cast<char*>("OO"), folderName, name);
            PyObject* isFile =
                joined ? PyObject_CallMethod(path, const_cast<char*>("isfile"), const_cast<char*>("O"), joined) : NULL;
            if (isFile && PyObject_IsTrue(isFile) == 1) {
                KorWString script = folder;
                joinPath(script, KorWString::fromUtf8(bytes.c_str()));
                scripts.push_back(script);
            }
            PyErr_Clear();
            Py_XDECREF(isFile);
            Py_XDECREF(joined);
        }
    }
    // A folder that is not there, or cannot be read, holds no script.
    PyErr_Clear();
    Py_XDECREF(listed);
    Py_XDECREF(path);
    Py_XDECREF(os);
    Py_XDECREF(folderName);
    return scripts;
}

}  // namespace korpy
