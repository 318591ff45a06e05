// bench_python.cpp - the cost of calling host commands from Python and of a
// minimal script run, each against the bare CPython sequence it stands for.
//
// The plug-in and the reference host are started as korhost starts them.
// Calls are timed inside Python loops of kCallsPerLoop calls; the same loop
// with an empty body is subtracted, so the figures are per call. The bare
// functions are registered the way `kor` registers its functions: METH_VARARGS
// | METH_KEYWORDS, the function's name as its self object.
#include <Python.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_host.h"
#include "kor/korcstring.h"
#include "host_ids.h"
#include "scene_file.h"
#include "script_host.h"
#include "kor/kit/korkitvalues.h"
#include "kor/services/kordatakeys.h"

namespace {

constexpr int kCallsPerLoop = 1000;

HostScripting* gScripting = nullptr;
std::string gMacros;
std::string gScenePath;  // the scene file the save-load benchmarks write

PyObject* bareNoop(PyObject*, PyObject*, PyObject*) { Py_RETURN_NONE; }

// Reads each argument as the C value of its type: the limit of any
// conversion.
PyObject* bareConvert(PyObject*, PyObject* args, PyObject*) {
    long integers = 0;
    double doubles = 0;
    size_t bytes = 0;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        PyObject* item = PyTuple_GET_ITEM(args, i);
        if (PyInt_Check(item))
            integers += PyInt_AsLong(item);
        else if (PyFloat_Check(item))
            doubles += PyFloat_AsDouble(item);
        else if (PyString_Check(item))
            bytes += static_cast<size_t>(PyString_GET_SIZE(item));
        else {
            PyErr_SetString(PyExc_TypeError, "bare.convert takes int, float and str");
            return NULL;
        }
    }
    benchmark::DoNotOptimize(integers);
    benchmark::DoNotOptimize(doubles);
    benchmark::DoNotOptimize(bytes);
    Py_RETURN_NONE;
}

// The runtime's own reading of an int, a float and a str: what a native
// function of three arguments does at the least.
PyObject* bareParseIds(PyObject*, PyObject* args, PyObject*) {
    int integer = 0;
    double number = 0;
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "ids", &integer, &number, &text)) return NULL;
    benchmark::DoNotOptimize(integer);
    benchmark::DoNotOptimize(number);
    benchmark::DoNotOptimize(text);
    Py_RETURN_NONE;
}

// Makes each argument a host value, as any conversion into the host must,
// and disposes of it.
PyObject* bareConvertToHost(PyObject*, PyObject* args, PyObject*) {
    KorKitScriptFactory& factory = gScripting->model().factory();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        PyObject* item = PyTuple_GET_ITEM(args, i);
        IScriptValue* value = nullptr;
        if (PyInt_Check(item))
            value = factory.createInt(static_cast<int32_t>(PyInt_AsLong(item)));
        else if (PyFloat_Check(item))
            value = factory.createDouble(PyFloat_AsDouble(item));
        else if (PyString_Check(item))
            value = factory.createString(KorCString(PyString_AsString(item)));
        if (!value) {
            PyErr_SetString(PyExc_TypeError, "bare.convertToHost takes int, float and str");
            return NULL;
        }
        korDispose(value);
    }
    Py_RETURN_NONE;
}

// The host calls that kor.noop(...) makes, without the plug-in: finding
// the command, an argument list with the converted values, the execution.
// What kor.noop costs beyond this is the plug-in's own.
PyObject* bareHostNoop(PyObject*, PyObject* args, PyObject*) {
    HostScriptModel& model = gScripting->model();
    IScriptCommand* command = model.commands().findCommand(KorCString(KorCString::Borrow, "noop"));
    if (!command || !command->prototype()) return NULL;
    IPtr<IScriptActualArgList> list(model.factory().createArgList(false));
    KorKitScriptFactory& factory = model.factory();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        PyObject* item = PyTuple_GET_ITEM(args, i);
        if (PyInt_Check(item))
            list->add(factory.createInt(static_cast<int32_t>(PyInt_AsLong(item))));
        else if (PyFloat_Check(item))
            list->add(factory.createDouble(PyFloat_AsDouble(item)));
        else if (PyString_Check(item))
            list->add(factory.createString(KorCString(PyString_AsString(item))));
    }
    IScriptValue* result = nullptr;
    command->execute(list.get(), &result);
    if (result) korDispose(result);
    Py_RETURN_NONE;
}

PyMethodDef gBareRecords[] = {
    {"hostNoop", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bareHostNoop)),
     METH_VARARGS | METH_KEYWORDS, NULL},
    {"noop", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bareNoop)), METH_VARARGS | METH_KEYWORDS,
     NULL},
    {"convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bareConvert)), METH_VARARGS | METH_KEYWORDS,
     NULL},
    {"parseIds", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bareParseIds)),
     METH_VARARGS | METH_KEYWORDS, NULL},
    {"convertToHost", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bareConvertToHost)),
     METH_VARARGS | METH_KEYWORDS, NULL},
};

// Ownership: the module and its dictionary are borrowed; `self` and
// `function` are new references dropped after each record.
bool registerBareModule() {
    static PyMethodDef noMethods[] = {{NULL, NULL, 0, NULL}};
    PyObject* module = Py_InitModule4("bare", noMethods, NULL, NULL, PYTHON_API_VERSION);
    if (!module) return false;
    PyObject* dict = PyModule_GetDict(module);
    for (PyMethodDef& record : gBareRecords) {
        PyObject* self = PyString_FromString(record.ml_name);
        PyObject* function = self ? PyCFunction_NewEx(&record, self, NULL) : NULL;
        const bool stored = function && PyDict_SetItemString(dict, record.ml_name, function) == 0;
        Py_XDECREF(function);
        Py_XDECREF(self);
        if (!stored) return false;
    }
    return PyRun_SimpleStringFlags("import bare\n", NULL) == 0;
}

const char* const kLoops =
    "def loop_empty(n):\n"
    "    for _ in xrange(n):\n"
    "        pass\n"
    "def loop_kor_noop(n):\n"
    "    for _ in xrange(n):\n"
    "        kor.noop()\n"
    "def loop_bare_noop(n):\n"
    "    for _ in xrange(n):\n"
    "        bare.noop()\n"
    "def loop_kor_noop3(n):\n"
    "    for _ in xrange(n):\n"
    "        kor.noop(1, 2.5, 'a')\n"
    "def loop_bare_convert3(n):\n"
    "    for _ in xrange(n):\n"
    "        bare.convert(1, 2.5, 'a')\n"
    "def loop_bare_convert3_host(n):\n"
    "    for _ in xrange(n):\n"
    "        bare.convertToHost(1, 2.5, 'a')\n"
    "def loop_host_noop(n):\n"
    "    for _ in xrange(n):\n"
    "        bare.hostNoop()\n"
    "def loop_host_noop3(n):\n"
    "    for _ in xrange(n):\n"
    "        bare.hostNoop(1, 2.5, 'a')\n"
    "def loop_bare_parse3(n):\n"
    "    for _ in xrange(n):\n"
    "        bare.parseIds(1, 2.5, 'a')\n"
    // Every loop of boxes names new ones: the scene grows as a script's does.
    "box_next = [0]\n"
    "def loop_box_names(n):\n"
    "    first = box_next[0]\n"
    "    for i in xrange(first, first + n):\n"
    "        'b%d' % i\n"
    "def loop_kor_create_box(n):\n"
    "    first = box_next[0]\n"
    "    box_next[0] = first + n\n"
    "    for i in xrange(first, first + n):\n"
    "        kor.createBox('b%d' % i, 1, 2, 3)\n"
    "def loop_bare_convert_box(n):\n"
    "    first = box_next[0]\n"
    "    for i in xrange(first, first + n):\n"
    "        bare.convert('b%d' % i, 1, 2, 3)\n";

// A nested file run of a script holding `pass`, as a script makes one,
// against the runtime's own run of the same file in the same process.
std::string gPassScript;

const char* const kNestedLoops =
    "def loop_run_script(n, path):\n"
    "    for _ in xrange(n):\n"
    "        kor.runScript(path)\n"
    "def loop_execfile(n, path):\n"
    "    for _ in xrange(n):\n"
    "        execfile(path, {})\n";

constexpr int kRunsPerLoop = 100;

// Ownership: `loop` is borrowed from __main__; the path and each call's
// result are new.
void runFileLoop(benchmark::State& state, const char* name) {
    PyObject* loop = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);
    PyObject* path = PyString_FromString(gPassScript.c_str());
    if (!loop || !path) {
        Py_XDECREF(path);
        state.SkipWithError("loop function missing");
        return;
    }
    for (auto _ : state) {
        PyObject* result = PyObject_CallFunction(loop, const_cast<char*>("iO"), kRunsPerLoop, path);
        if (!result) {
            PyErr_Print();
            state.SkipWithError("the loop raised");
            break;
        }
        Py_DECREF(result);
    }
    Py_DECREF(path);
    state.SetItemsProcessed(state.iterations() * kRunsPerLoop);
}

void BM_NestedRunScriptPass(benchmark::State& state) { runFileLoop(state, "loop_run_script"); }
void BM_ExecfilePass(benchmark::State& state) { runFileLoop(state, "loop_execfile"); }

bool setUp() {
    gScripting = korbench::startScripting("bench_python", &gMacros);
    if (!gScripting) return false;
    gScenePath = gMacros + "/scene.kmf";
    if (!registerBareModule()) return false;
    gPassScript = gMacros + "/pass.py";
    if (std::FILE* pass = std::fopen(gPassScript.c_str(), "w")) {
        std::fputs("pass\n", pass);
        std::fclose(pass);
    }
    if (gScripting->runString(kNestedLoops) != 0) return false;
    // A loop definition that runs through runString proves the plug-in is live.
    return gScripting->runString(kLoops) == 0;
}

// Ownership: `loop` is borrowed from __main__; each call's result is new.
void runLoop(benchmark::State& state, const char* name) {
    PyObject* loop = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);
    if (!loop) {
        state.SkipWithError("loop function missing");
        return;
    }
    for (auto _ : state) {
        PyObject* result = PyObject_CallFunction(loop, const_cast<char*>("i"), kCallsPerLoop);
        if (!result) {
            PyErr_Print();
            state.SkipWithError("the loop raised");
            return;
        }
        benchmark::DoNotOptimize(result);
        Py_DECREF(result);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_LoopEmpty(benchmark::State& state) { runLoop(state, "loop_empty"); }
void BM_LoopKorNoop(benchmark::State& state) { runLoop(state, "loop_kor_noop"); }
void BM_LoopBareNoop(benchmark::State& state) { runLoop(state, "loop_bare_noop"); }
void BM_LoopKorNoop3(benchmark::State& state) { runLoop(state, "loop_kor_noop3"); }
void BM_LoopBareConvert3(benchmark::State& state) { runLoop(state, "loop_bare_convert3"); }
void BM_LoopBareConvert3Host(benchmark::State& state) { runLoop(state, "loop_bare_convert3_host"); }
void BM_LoopHostNoop(benchmark::State& state) { runLoop(state, "loop_host_noop"); }
void BM_LoopHostNoop3(benchmark::State& state) { runLoop(state, "loop_host_noop3"); }
void BM_LoopBareParse3(benchmark::State& state) { runLoop(state, "loop_bare_parse3"); }
void BM_LoopBoxNames(benchmark::State& state) { runLoop(state, "loop_box_names"); }
void BM_LoopKorCreateBox(benchmark::State& state) { runLoop(state, "loop_kor_create_box"); }
void BM_LoopBareConvertBox(benchmark::State& state) { runLoop(state, "loop_bare_convert_box"); }

// The scene saved and loaded back from a script, per box: a scene of
// kSavedBoxes boxes, the commands' way (the scene's boxes gathered, written,
// read, checked and made a scene again) against the model file's own
// writing and reading of the same boxes.
constexpr int kSavedBoxes = 1000;

std::vector<HostBox> savedBoxes() {
    std::vector<HostBox> boxes;
    for (int i = 0; i < kSavedBoxes; ++i) {
        HostBox box{"s" + std::to_string(i), {1, 2, 3}, {0.5, 0, double(i)}, hostNewID()};
        boxes.push_back(box);
    }
    return boxes;
}

void BM_KorSaveLoadScene(benchmark::State& state) {
    std::string error;
    if (!hostSaveScene(savedBoxes(), gScenePath, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = korbench::pythonLiteral(gScenePath);
    // The scene becomes the file's boxes, whatever the loops before made.
    if (gScripting->runString("kor.loadScene(" + path + ")") != 0) {
        state.SkipWithError("loadScene failed");
        return;
    }
    PyObject* code = Py_CompileString(("kor.saveScene(" + path + ")\nkor.loadScene(" + path + ")\n").c_str(),
                                      "<save-load>", Py_file_input);
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    if (!code) {
        PyErr_Print();
        state.SkipWithError("the save-load text does not compile");
        return;
    }
    const size_t before = gScripting->model().engine().messages().size();
    for (auto _ : state) {
        PyObject* result = PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), globals, globals);
        if (!result) {
            PyErr_Print();
            state.SkipWithError("the save-load text raised");
            break;
        }
        Py_DECREF(result);
    }
    Py_DECREF(code);
    // A failed command reports to the engine instead of raising.
    if (gScripting->model().engine().messages().size() != before) state.SkipWithError("saveScene or loadScene failed");
    state.SetItemsProcessed(state.iterations() * kSavedBoxes);
}

void BM_BareSaveLoadScene(benchmark::State& state) {
    const std::vector<HostBox> boxes = savedBoxes();
    std::string error;
    for (auto _ : state) {
        std::vector<HostBox> loaded;
        if (!hostSaveScene(boxes, gScenePath, &error) || !hostLoadScene(gScenePath, &loaded, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(loaded.data());
    }
    state.SetItemsProcessed(state.iterations() * kSavedBoxes);
}

void BM_RunStringPass(benchmark::State& state) {
    for (auto _ : state) {
        const int32_t status = gScripting->runString("pass");
        benchmark::DoNotOptimize(status);
        if (status != 0) state.SkipWithError("runString failed");
    }
}

// The runtime's own run of the same text, with nothing around it.
void BM_BarePyRunPass(benchmark::State& state) {
    for (auto _ : state) {
        const int status = PyRun_SimpleStringFlags("pass", NULL);
        benchmark::DoNotOptimize(status);
        if (status != 0) state.SkipWithError("pass failed");
    }
}

// What runString("pass") stands for, run with the runtime's simple-string
// call: the host asked for the folder and the console setting, the
// redirect, the run, the restore and the removal texts with the path pasted
// in, and the error file read only after a failure (never here).
void BM_BareSequencePass(benchmark::State& state) {
    HostDataStore& store = gScripting->model().dataStore();
    HostDirService& dirs = gScripting->dirs();
    for (auto _ : state) {
        const KorWString& folder = dirs.getDirectory(KorCString(KorCString::Borrow, "macros"));
        const std::string path = korbench::pythonLiteral(std::string(folder.utf8()) + "/python_script_errors.log");
        const bool console = store.getInt(KorCString(KorCString::Borrow, korkey::kShowScriptingConsole), 0) == 1;
        if (console) state.SkipWithError("the console is shown");
        PyRun_SimpleStringFlags(("errFileName = " + path).c_str(), NULL);
        PyRun_SimpleStringFlags("fsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n", NULL);
        const int status = PyRun_SimpleStringFlags("pass", NULL);
        benchmark::DoNotOptimize(status);
        PyRun_SimpleStringFlags("sys.stderr = sys.__stderr__\nfsock_err.close()\n", NULL);
        if (status < 0) state.SkipWithError("pass failed");
        PyRun_SimpleStringFlags(("os.remove(" + path + ")").c_str(), NULL);
    }
}

BENCHMARK(BM_NestedRunScriptPass);
BENCHMARK(BM_ExecfilePass);
BENCHMARK(BM_LoopEmpty);
BENCHMARK(BM_LoopKorNoop);
BENCHMARK(BM_LoopBareNoop);
BENCHMARK(BM_LoopKorNoop3);
BENCHMARK(BM_LoopBareConvert3);
BENCHMARK(BM_LoopBareConvert3Host);
BENCHMARK(BM_LoopHostNoop);
BENCHMARK(BM_LoopHostNoop3);
BENCHMARK(BM_LoopBareParse3);
BENCHMARK(BM_LoopBoxNames);
BENCHMARK(BM_LoopKorCreateBox);
BENCHMARK(BM_LoopBareConvertBox);
BENCHMARK(BM_KorSaveLoadScene);
BENCHMARK(BM_BareSaveLoadScene);
BENCHMARK(BM_RunStringPass);
BENCHMARK(BM_BareSequencePass);
BENCHMARK(BM_BarePyRunPass);

}  // namespace

int main(int argc, char** argv) {
    // Calls are timed in loops of kCallsPerLoop; the empty loop run beside
    // each pair is taken off both sides, so the ratios are per call.
    const KorBenchSide empty = KOR_SIDE(BM_LoopEmpty);
    const std::vector<KorComparison> comparisons = {
        {"P1 kor.noop() vs a bare function", KOR_SIDE(BM_LoopKorNoop), KOR_SIDE(BM_LoopBareNoop), empty, "<= 1.5", 20,
         kCallsPerLoop},
        {"P2 kor.noop(1, 2.5, 'a') vs PyArg_ParseTuple(\"ids\")", KOR_SIDE(BM_LoopKorNoop3),
         KOR_SIDE(BM_LoopBareParse3), empty, "<= 1.4", 20, kCallsPerLoop},
        {"kor.noop(1, 2.5, 'a') vs bare converting", KOR_SIDE(BM_LoopKorNoop3), KOR_SIDE(BM_LoopBareConvert3), empty,
         "<= 2.5", 20, kCallsPerLoop},
        {"  the same vs bare converting to host values", KOR_SIDE(BM_LoopKorNoop3), KOR_SIDE(BM_LoopBareConvert3Host),
         empty, nullptr, 20, kCallsPerLoop},
        {"kor.noop() vs its host calls alone", KOR_SIDE(BM_LoopKorNoop), KOR_SIDE(BM_LoopHostNoop), empty, nullptr, 20,
         kCallsPerLoop},
        {"kor.noop(1, 2.5, 'a') vs its host calls alone", KOR_SIDE(BM_LoopKorNoop3), KOR_SIDE(BM_LoopHostNoop3), empty,
         nullptr, 20, kCallsPerLoop},
        {"P8p kor.createBox('b%d' % i, 1, 2, 3) vs bare converting", KOR_SIDE(BM_LoopKorCreateBox),
         KOR_SIDE(BM_LoopBareConvertBox), KOR_SIDE(BM_LoopBoxNames), "<= 3600 instr", 20, kCallsPerLoop},
        {"P8p kor.saveScene + kor.loadScene per box vs the model file alone",
         KOR_SIDE(BM_KorSaveLoadScene),
         KOR_SIDE(BM_BareSaveLoadScene),
         {},
         "<= 6000 instr",
         5,
         kSavedBoxes},
        {"runString(\"pass\") vs the bare sequence",
         KOR_SIDE(BM_RunStringPass),
         KOR_SIDE(BM_BareSequencePass),
         {},
         "<= 1.5",
         200},
        {"P3 runString(\"pass\") vs PyRun_SimpleString, instructions",
         KOR_SIDE(BM_RunStringPass),
         KOR_SIDE(BM_BarePyRunPass),
         {},
         "<= 1.5",
         200},
        {"P3 runString(\"pass\") vs PyRun_SimpleString, time",
         KOR_SIDE(BM_RunStringPass),
         KOR_SIDE(BM_BarePyRunPass),
         {},
         "<= 2",
         0},
        {"P3b nested kor.runScript('pass.py') vs execfile",
         KOR_SIDE(BM_NestedRunScriptPass),
         KOR_SIDE(BM_ExecfilePass),
         {},
         "<= 3",
         2,
         kRunsPerLoop},
    };
    const int status = korBenchMain(argc, argv, comparisons, {}, KorBenchClock::kReal, [] {
        if (setUp()) return true;
        std::fprintf(stderr, "bench_python: the interpreter did not start\n");
        return false;
    });
    korbench::removeFolder(gMacros);
    return status;
}
