// python_system_exit.cpp - how a script that raised SystemExit ends: as
// python2.7 ends it, but without ending the process.
#include "script/python_support.h"

#include "script/python_run.h"

namespace korpy {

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

}  // namespace korpy
