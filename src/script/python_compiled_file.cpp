// python_compiled_file.cpp - running a compiled file (.pyc, .pyo) as the
// runtime's file runner runs one.
#include "script/python_support.h"

#include <marshal.h>

#include <string>

#include "script/python_run.h"

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

namespace korpy {

bool isCompiledFile(const std::string& native) { return endsWith(native, ".pyc") || endsWith(native, ".pyo"); }

// What the runtime's file runner does with a compiled file: the magic
// number, the time stamp, then the code object, run in __main__.
// Ownership: __main__ and its dictionary are borrowed; `code` is new and
// dropped after the run; the result goes to finishScript.
int runCompiledFile(FILE* file) {
    PyObject* main = PyImport_AddModule("__main__");
    if (!main) {
        printError();
        return -1;
    }
    PyObject* dict = PyModule_GetDict(main);
    if (PyMarshal_ReadLongFromFile(file) != PyImport_GetMagicNumber()) {
        PyErr_SetString(PyExc_RuntimeError, "Bad magic number in .pyc file");
        return finishScript(NULL);
    }
    (void)PyMarshal_ReadLongFromFile(file);  // the source's time stamp
    PyObject* code = PyMarshal_ReadLastObjectFromFile(file);
    if (!code || !PyCode_Check(code)) {
        Py_XDECREF(code);
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, "Bad code object in .pyc file");
        return finishScript(NULL);
    }
    PyObject* result = PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), dict, dict);
    Py_DECREF(code);
    return finishScript(result);
}

}  // namespace korpy
