// python_debug_run.cpp - a file run in debug mode: the runtime's own file
// runner reads the open file, so that a debugger sees the file as Python
// opened it.
#include "script/python_support.h"

#include <cerrno>
#include <string>

#include "kor/platform/fileio.h"
#include "script/python_interrupt.h"
#include "script/python_run.h"

namespace {

// The errno value of the pending IOError of an open that failed, which is
// cleared; EIO when it carries none.
// Ownership: the fetched error and `number` are new references dropped here.
int pendingErrno() {
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* number = value ? PyObject_GetAttrString(value, "errno") : NULL;
    const int error = number && PyInt_Check(number) ? static_cast<int>(PyInt_AsLong(number)) : EIO;
    PyErr_Clear();
    Py_XDECREF(number);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return error;
}

}  // namespace

namespace korpy {

// Ownership: `file` is a new reference dropped after the run; the FILE
// behind it stays the file object's.
int32_t runDebugFile(const KorWString& path, bool ownArgv, int32_t status) {
    if (path.isEmpty()) return reportUnreadableScript(path, ENOENT);
    const std::string native = nativePath(path.wide());
    const bool compiled = isCompiledFile(native);
    PyObject* file = korpy::openFile(path, compiled ? "rb" : "r");
    if (!file) return reportUnreadableScript(path, pendingErrno());
    {
        const korpy::ScriptScope scope = korpy::ScriptScope::forFile(path, ownArgv);
        korpy::ScriptCode script;
        status = compiled ? korpy::runCompiledFile(PyFile_AsFile(file))
                          : korpy::runSourceFile(PyFile_AsFile(file), native.c_str());
    }
    Py_DECREF(file);
    return status;
}

}  // namespace korpy
