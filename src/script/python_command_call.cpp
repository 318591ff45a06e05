// python_command_call.cpp - the native function behind every function of
// the module `kor`: finds the host command named by its self object, turns
// the Python arguments into a host argument list, executes the command and
// converts its result.
#include "abi/abi_scope.h"
#include "script/python_support.h"

#include <cstring>
#include <new>
#include <string>

#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"
#include "kor/services/iscriptengine.h"
#include "script/python_interrupt.h"
#include "script/scriptinterpreterpython.h"

namespace {

constexpr const char* kSource = ".\\scriptinterpreterpython";

using ArgList = IPtr<IScriptActualArgList>;

// Shows `text` to the user and raises it as the script's TypeError. The
// report comes first: the translator and the host's engine may run Python
// code of their own, which must not find an error pending.
void wrongArgument(const std::string& text) {
    korpy::reportScriptError(KorWString(text.c_str()));
    PyErr_SetString(PyExc_TypeError, text.c_str());
}

// Ownership: `args` and its items are borrowed; each converted value goes
// to the list, which takes its reference.
bool parsePositional(IScriptFactory* types, IScriptActualArgList* list, const char* name, PyObject* args) {
    // The runtime always passes a tuple here (METH_VARARGS).
    const Py_ssize_t count = PyTuple_GET_SIZE(args);
    for (Py_ssize_t i = 0; i < count; ++i) {
        IScriptValue* value = korpy::fromPython(types, PyTuple_GET_ITEM(args, i));
        if (!value) {
            wrongArgument("wrong type of argument " + std::to_string(i + 1) + " for " + name + "()");
            return false;
        }
        list->add(value);
    }
    return true;
}

// Ownership: the dictionary's keys and values are borrowed. Keys that are
// not byte strings (unicode keys too) are passed over without notice.
bool parseKeywords(IScriptFactory* types, IScriptActualArgList* list, const char* name, PyObject* kwargs) {
    Py_ssize_t position = 0;
    PyObject* key = NULL;
    PyObject* item = NULL;
    while (PyDict_Next(kwargs, &position, &key, &item)) {
        if (!PyString_Check(key)) continue;
        const char* argName = PyString_AsString(key);
        if (!argName) {
            korAssert("argName", kSource, __LINE__);
            PyErr_Clear();
            continue;
        }
        // A name holding a NUL would reach the host as another, shorter name.
        const bool cut = std::strlen(argName) != static_cast<size_t>(PyString_GET_SIZE(key));
        IScriptValue* value = cut ? nullptr : korpy::fromPython(types, item);
        if (!value) {
            wrongArgument(std::string("wrong type of argument for ") + argName + " for " + name);
            return false;
        }
        list->addNamed(KorCString(KorCString::Borrow, argName), value);
    }
    return true;
}

// Ownership: the result is a new reference, or null with a Python error set.
PyObject* callCommand(PyObject* self, PyObject* args, PyObject* kwargs) {
    // A function kept from an interpreter the host has let go of (the
    // runtime outlived it) finds no host to call: an error of the script's,
    // with nothing reported to a host that may be gone.
    ScriptInterpreterPython* interpreter = ScriptInterpreterPython::instance();
    if (!interpreter || !interpreter->commandSet()) {
        PyErr_SetString(PyExc_RuntimeError, "the host has released the Python interpreter");
        return NULL;
    }
    const char* name = PyString_Check(self) ? PyString_AS_STRING(self) : nullptr;
    if (!name) {
        korAssert("name", kSource, __LINE__);
        PyErr_SetString(PyExc_TypeError, "a kor function needs its command's name");
        return NULL;
    }
    IScriptCommand* command = interpreter->commandSet()->findCommand(KorCString(KorCString::Borrow, name));
    if (!command) {
        korAssert("cmd", kSource, __LINE__);
        PyErr_Format(PyExc_RuntimeError, "the host has no command %s", name);
        return NULL;
    }
    if (!command->prototype()) {
        korAssert("proto", kSource, __LINE__);
        PyErr_Format(PyExc_RuntimeError, "the host command %s has no prototype", name);
        return NULL;
    }

    // A keyword call passes its keywords only; its positional arguments are dropped.
    const bool named = kwargs && PyDict_Check(kwargs);
    IScriptFactory* types = interpreter->scriptFactory();
    ArgList list(types ? types->createArgList(named) : nullptr);
    if (!list) {
        korAssert("scriptArgs", kSource, __LINE__);
        PyErr_Format(PyExc_RuntimeError, "no argument list for the host command %s", name);
        return NULL;
    }
    const bool parsed =
        named ? parseKeywords(types, list.get(), name, kwargs) : parsePositional(types, list.get(), name, args);
    if (!parsed) return NULL;

    IScriptValue* result = nullptr;
    if (!command->execute(list.get(), &result)) {
        korpy::reportTranslated(
            translate("Python interpreter error:\nError executing command %1", KorWString(command->name())));
        korDispose(result);
        Py_RETURN_NONE;
    }
    if (!result) Py_RETURN_NONE;
    PyObject* converted = korpy::toPython(result);
    korDispose(result);
    // A result without a Python form is the script's TypeError, as an
    // argument without a host form is.
    if (!converted && !PyErr_Occurred()) PyErr_Format(PyExc_TypeError, "wrong type of result for %s()", name);
    return converted;
}

}  // namespace

namespace korpy {

PyObject* scriptCommandCall(PyObject* self, PyObject* args, PyObject* kwargs) {
    try {
        // A command call of a script's own thread comes into the plug-in by
        // no host call: what it made of the host's objects goes with it.
        korabi::Scope scope;
        PyObject* result = callCommand(self, args, kwargs);
        // An interrupt that came while the host worked (or while a script
        // it ran was stopped) stops this script too, here.
        if (raiseOwedInterrupt()) {
            Py_XDECREF(result);
            return NULL;
        }
        return result;
    } catch (const std::bad_alloc&) {
        // Memory the plug-in's own containers could not get: the script's
        // MemoryError, as for the runtime's own allocations.
        PyErr_NoMemory();
        return NULL;
    } catch (...) {
        // A host exception must not unwind through the runtime's frames; the
        // script sees it as an error of the call instead.
        PyErr_Format(PyExc_RuntimeError, "the host command %s failed with an exception",
                     PyString_Check(self) ? PyString_AsString(self) : "?");
        return NULL;
    }
}

}  // namespace korpy
