// python_progress.cpp - the module korscript: progress(total, text) and the
// tasks it makes, which report to the host's "IScriptProgress".
#include "script/python_support.h"

#include "script/python_progress.h"

#include <vector>

#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/iscriptprogress.h"

namespace {

// The tasks the host has begun and not yet ended, innermost last; what a
// run leaves open is ended with the run. Each holds a reference to the
// service that began it. Made on first use.
struct Task {
    long id;
    IScriptProgress* service;
    double total;
};
std::vector<Task>* gOpen = nullptr;
long gLastTask = 0;

// The task objects are a Python class of the module, made from this text
// with the module: a type of the plug-in's own would stay in the runtime's
// lists of types after the plug-in is unloaded.
constexpr const char* kTaskClass =
    "class Progress(object):\n"
    "    \"\"\"A task that progress() began; in a with block, it ends with the block.\"\"\"\n"
    "    __slots__ = ('_task', '_total')\n"
    "    def __init__(self, total, text=u''):\n"
    "        self._task = None\n"
    "        self._total = total\n"
    "        self._task = _begin(total, text)\n"
    "    def update(self, done, text=None):\n"
    "        \"\"\"update(done, text=None): done steps of the total; text describes the task\n"
    "        from now on. Raises KeyboardInterrupt when the user cancelled.\"\"\"\n"
    "        _update(self._task, done, text)\n"
    "    def end(self):\n"
    "        \"\"\"end(): the task is over.\"\"\"\n"
    "        _end(self._task, False)\n"
    "    def __enter__(self):\n"
    "        return self\n"
    "    def __exit__(self, type, value, traceback):\n"
    "        _end(self._task, type is None)\n"
    "        return False\n"
    "    def __del__(self):\n"
    "        _end(self._task, False)\n"
    "def progress(total, text=u''):\n"
    "    \"\"\"progress(total, text=u'') -> task: reports a task of total steps to the host,\n"
    "    which shows it; task.update(done, text=None) raises KeyboardInterrupt when the user\n"
    "    cancelled. In a with block the task ends with the block, completed when the block\n"
    "    ended well:\n\n"
    "        with korscript.progress(len(items), u'Copying') as task:\n"
    "            for done, item in enumerate(items):\n"
    "                task.update(done)\n"
    "                copy(item)\n"
    "    \"\"\"\n"
    "    return Progress(total, text)\n";

// The text of a str (UTF-8, else byte by byte) or unicode object; false
// with TypeError set for anything else.
// Ownership: `utf8` is a new reference dropped here.
bool textOf(PyObject* object, KorWString* out) {
    if (PyUnicode_Check(object)) {
        PyObject* utf8 = PyUnicode_AsUTF8String(object);
        if (!utf8) return false;
        *out = KorWString::fromUtf8(PyString_AS_STRING(utf8));
        Py_DECREF(utf8);
        return true;
    }
    if (PyString_Check(object)) {
        const char* bytes = PyString_AS_STRING(object);
        *out = KorWString::fromUtf8(bytes);
        if (out->isEmpty() && *bytes) *out = KorWString(bytes);
        return true;
    }
    PyErr_Format(PyExc_TypeError, "progress text must be str or unicode, not %.80s", Py_TYPE(object)->tp_name);
    return false;
}

// A number of steps; false with TypeError set for what is not a number.
bool stepsOf(PyObject* object, double* out) {
    if (!PyInt_Check(object) && !PyLong_Check(object) && !PyFloat_Check(object)) {
        PyErr_Format(PyExc_TypeError, "progress steps must be a number, not %.80s", Py_TYPE(object)->tp_name);
        return false;
    }
    *out = PyFloat_AsDouble(object);
    return !PyErr_Occurred();
}

// The open task of `handle` (a task's id), or null.
Task* openTask(PyObject* handle) {
    if (!gOpen || !PyInt_Check(handle)) return nullptr;
    const long id = PyInt_AS_LONG(handle);
    for (Task& task : *gOpen)
        if (task.id == id) return &task;
    return nullptr;
}

// The host's end() of the open task `id`, after those begun inside it and
// left open; nothing the host throws goes further.
void endTask(long id) {
    while (gOpen && !gOpen->empty()) {
        const Task task = gOpen->back();
        gOpen->pop_back();
        try {
            task.service->end();
        } catch (...) {
        }
        task.service->release();
        if (task.id == id) return;
    }
}

// _begin(total, text): the id of a task the host began, or None without a
// host service. New reference, or null with TypeError set.
PyObject* beginTask(PyObject*, PyObject* args) {
    PyObject* total = NULL;
    PyObject* text = NULL;
    if (!PyArg_UnpackTuple(args, "progress", 2, 2, &total, &text)) return NULL;
    double steps = 0;
    KorWString described;
    if (!stepsOf(total, &steps) || !textOf(text, &described)) return NULL;
    SPtr<IScriptProgress> service;
    service.acquire();
    if (!service) Py_RETURN_NONE;
    try {
        service->begin(steps, described);
    } catch (...) {
        // Not begun: the task reports nothing.
        Py_RETURN_NONE;
    }
    if (!gOpen) gOpen = new std::vector<Task>();
    service->addRef();
    gOpen->push_back(Task{++gLastTask, service.get(), steps});
    return PyInt_FromLong(gLastTask);
}

// _update(task, done, text): None, or null with KeyboardInterrupt set when
// the user cancelled (TypeError for a wrong argument). New reference.
PyObject* updateTask(PyObject*, PyObject* args) {
    PyObject* handle = NULL;
    PyObject* done = NULL;
    PyObject* text = NULL;
    if (!PyArg_UnpackTuple(args, "update", 3, 3, &handle, &done, &text)) return NULL;
    double steps = 0;
    KorWString described;
    if (!stepsOf(done, &steps) || (text != Py_None && !textOf(text, &described))) return NULL;
    Task* task = openTask(handle);
    if (!task) Py_RETURN_NONE;
    bool goOn = true;
    try {
        goOn = task->service->update(steps, text == Py_None ? nullptr : &described);
    } catch (...) {
        // A host that fails to show progress does not stop the script.
    }
    if (goOn) Py_RETURN_NONE;
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return NULL;
}

// _end(task, completed): the task is over; a completed one reports its
// total first. New reference to None.
PyObject* endTaskCall(PyObject*, PyObject* args) {
    PyObject* handle = NULL;
    PyObject* completed = NULL;
    if (!PyArg_UnpackTuple(args, "end", 2, 2, &handle, &completed)) return NULL;
    Task* task = openTask(handle);
    if (!task) Py_RETURN_NONE;
    if (PyObject_IsTrue(completed) == 1) {
        try {
            task->service->update(task->total, nullptr);
        } catch (...) {
        }
    }
    PyErr_Clear();
    endTask(task->id);
    Py_RETURN_NONE;
}

PyMethodDef gModuleMethods[] = {
    {"_begin", beginTask, METH_VARARGS, NULL},
    {"_update", updateTask, METH_VARARGS, NULL},
    {"_end", endTaskCall, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

}  // namespace

namespace korpy {

// Ownership: the module, its dictionary and __builtin__ are borrowed;
// `result` is a new reference dropped here.
void createScriptModule() {
    PyObject* module = Py_InitModule4("korscript", gModuleMethods,
                                      "The Python interpreter's own services to scripts, beside the host's "
                                      "commands in kor.",
                                      NULL, PYTHON_API_VERSION);
    if (!module) {
        printError();
        return;
    }
    PyObject* dict = PyModule_GetDict(module);
    PyObject* builtins = PyImport_AddModule("__builtin__");
    if (!builtins || PyDict_SetItemString(dict, "__builtins__", builtins) != 0) {
        printError();
        return;
    }
    PyObject* result = PyRun_StringFlags(kTaskClass, Py_file_input, dict, dict, NULL);
    if (!result) printError();
    Py_XDECREF(result);
}

void endOpenProgress() {
    while (gOpen && !gOpen->empty()) endTask(gOpen->front().id);
}

void forgetProgress() {
    endOpenProgress();
    delete gOpen;
    gOpen = nullptr;
}

}  // namespace korpy
