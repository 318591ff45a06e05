// python_exit.cpp - the script's sys.exit: a built-in function, as
// python2.7's own is, that raises the host's SystemExit instead of ending
// anything.
#include "script/python_support.h"

#include "script/python_run.h"

namespace {

// The class defined by the text is the function's self: the function raises
// the class of the install that made it, whatever a script later binds to
// the name.
constexpr const char* kExitClass = "class korScriptExit(SystemExit):\n   pass\n";

// sys.exit's own argument handling (one optional code, no keywords, the
// same TypeError text), with the host's class: a tuple gives the
// exception's arguments, None or nothing gives none.
// Ownership: `exitClass` and `args` are borrowed; the error set keeps its
// own references.
PyObject* scriptExit(PyObject* exitClass, PyObject* args) {
    PyObject* code = NULL;
    if (!PyArg_UnpackTuple(args, "exit", 0, 1, &code)) return NULL;
    PyErr_SetObject(exitClass, code ? code : Py_None);
    return NULL;
}

// The functions refer to the record for as long as the runtime keeps them.
PyMethodDef gExitMethod = {
    "korScriptExitOverride", scriptExit, METH_VARARGS,
    "exit([status])\n\nRaises korScriptExit, a SystemExit, which ends the script and never the host."};

// The function of the last install (a new reference), while the runtime
// lives: a run whose __main__ and sys still hold it and its class has
// nothing to install, and defining the class costs more than a short run.
PyObject* gInstalled = NULL;

// Ownership: __main__, its dictionary, sys.exit and the names' values are
// borrowed.
bool stillInstalled() {
    if (!gInstalled) return false;
    PyObject* main = korpy::mainModule();
    PyObject* dict = main ? PyModule_GetDict(main) : NULL;
    if (!dict) {
        PyErr_Clear();
        return false;
    }
    return PyDict_GetItemString(dict, "korScriptExit") == PyCFunction_GET_SELF(gInstalled) &&
           PyDict_GetItemString(dict, gExitMethod.ml_name) == gInstalled &&
           PySys_GetObject(const_cast<char*>("exit")) == gInstalled;
}

}  // namespace

namespace korpy {

void forgetExitOverride(bool release) {
    if (release) Py_XDECREF(gInstalled);
    gInstalled = NULL;
}

// Ownership: __main__, its dictionary and the class are borrowed; `module`
// and `function` are new and dropped at the one exit, `function` kept in
// gInstalled after a whole install.
int installExitOverride() {
    if (stillInstalled()) return 0;
    if (runFixedSource(kExitClass) != 0) return -1;
    int status = -1;
    PyObject* module = NULL;
    PyObject* function = NULL;
    PyObject* main = mainModule();
    PyObject* dict = main ? PyModule_GetDict(main) : NULL;
    PyObject* exitClass = dict ? PyDict_GetItemString(dict, "korScriptExit") : NULL;
    if (!exitClass) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "korScriptExit is not defined");
        goto done;
    }
    module = PyString_FromString("__main__");
    if (!module) goto done;
    function = PyCFunction_NewEx(&gExitMethod, exitClass, module);
    if (!function) goto done;
    if (PyDict_SetItemString(dict, gExitMethod.ml_name, function) != 0) goto done;
    if (PySys_SetObject(const_cast<char*>("exit"), function) != 0) goto done;
    status = 0;
    Py_XDECREF(gInstalled);
    gInstalled = function;
    Py_INCREF(gInstalled);
done:
    if (status != 0) printError();
    Py_XDECREF(function);
    Py_XDECREF(module);
    return status;
}

}  // namespace korpy
