// runtime_exit.cpp - the steps of the runtime's end that scripts can see.
#include <Python.h>

#include "runtime_exit.h"

namespace {

// Prints the pending error as the runtime's end prints one, except that a
// SystemExit ends nothing here (PyErr_Print would end the process on it).
void printPendingError() {
    if (PyErr_ExceptionMatches(PyExc_SystemExit))
        PyErr_Clear();
    else
        PyErr_Print();
}

// Ownership: `result` is a new reference; the stream is borrowed.
void flushStream(const char* name) {
    PyObject* result = NULL;
    PyObject* stream = PySys_GetObject(const_cast<char*>(name));
    if (!stream || stream == Py_None) goto exit;
    result = PyObject_CallMethod(stream, const_cast<char*>("flush"), NULL);
    if (!result) PyErr_Clear();
exit:
    Py_XDECREF(result);
}

// threading._shutdown() joins every thread that is not a daemon, as the
// runtime's own end does; only when a script imported threading.
// Ownership: the module is borrowed from sys.modules; `result` is new.
void waitForNonDaemonThreads() {
    PyObject* result = NULL;
    PyObject* threading = PyDict_GetItemString(PyImport_GetModuleDict(), "threading");
    if (!threading) goto exit;
    result = PyObject_CallMethod(threading, const_cast<char*>("_shutdown"), NULL);
    if (!result) printPendingError();
exit:
    Py_XDECREF(result);
}

// As the runtime calls sys.exitfunc (the atexit module's runner) at its
// end. A SystemExit from it ends nothing here. Ownership: `exitfunc` is
// taken out of sys with a reference of our own; `result` is new.
void runExitHandlers() {
    PyObject* result = NULL;
    PyObject* exitfunc = PySys_GetObject(const_cast<char*>("exitfunc"));
    if (!exitfunc) return;
    Py_INCREF(exitfunc);
    if (PySys_SetObject(const_cast<char*>("exitfunc"), NULL) != 0) PyErr_Clear();
    result = PyEval_CallObject(exitfunc, NULL);
    if (!result) {
        if (!PyErr_ExceptionMatches(PyExc_SystemExit)) PySys_WriteStderr("Error in sys.exitfunc:\n");
        printPendingError();
    }
    Py_XDECREF(result);
    Py_DECREF(exitfunc);
}

}  // namespace

void hostEndPythonRuntime(bool waitForThreads) {
    if (!Py_IsInitialized()) return;
    if (waitForThreads) waitForNonDaemonThreads();
    runExitHandlers();
    flushStream("stdout");
    flushStream("stderr");
}
