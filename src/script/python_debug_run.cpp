// python_debug_run.cpp - a file run in debug mode: the runtime's own file
// runner reads the open file, so that a debugger sees the file as Python
// opened it.
#include "script/python_support.h"

#include <string>

#include "platform/fileio.h"
#include "script/python_interrupt.h"
#include "script/python_run.h"

namespace korpy {

// Ownership: `file` is a new reference dropped after the run; the FILE
// behind it stays the file object's.
int32_t runDebugFile(const KorWString& path, bool ownArgv, int32_t status) {
    const std::string native = nativePath(path.wide());
    const bool compiled = isCompiledFile(native);
    PyObject* file = korpy::openFile(path, compiled ? "rb" : "r");
    if (!file) {
        // An unreadable file runs nothing and reports nothing.
        PyErr_Clear();
        return status;
    }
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
