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

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kor/korcstring.h"
#include "script_host.h"
#include "script_values.h"

namespace {

constexpr int kCallsPerLoop = 1000;

KorScriptHost* gScripting = nullptr;
std::string gMacros;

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

// Makes each argument a host value, as any conversion into the host must,
// and disposes of it.
PyObject* bareConvertToHost(PyObject*, PyObject* args, PyObject*) {
    HostScriptFactory& factory = gScripting->model().factory();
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
    HostScriptFactory& factory = model.factory();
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
    {"noop", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bareNoop)),
     METH_VARARGS | METH_KEYWORDS, NULL},
    {"convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bareConvert)),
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
    "        bare.hostNoop(1, 2.5, 'a')\n";

bool setUp() {
    char pattern[] = "/tmp/kor-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    gMacros = pattern;
    KorScriptHostOptions options;
    options.macrosFolder = gMacros;
    gScripting = new KorScriptHost();
    std::string error;
    if (!gScripting->start(options, &error)) {
        std::fprintf(stderr, "bench_python: %s\n", error.c_str());
        return false;
    }
    if (!registerBareModule()) return false;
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

void BM_RunStringPass(benchmark::State& state) {
    for (auto _ : state)
        if (gScripting->runString("pass") != 0) state.SkipWithError("runString failed");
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
        const std::string path = std::string(folder.utf8()) + "/python_script_errors.log";
        const bool console =
            store.getInt(KorCString(KorCString::Borrow, "Scripting/ShowScriptingConsole"), 0) == 1;
        if (console) state.SkipWithError("the console is shown");
        PyRun_SimpleStringFlags(("errFileName = '" + path + "'").c_str(), NULL);
        PyRun_SimpleStringFlags("fsock_err = open(errFileName, 'w')\nsys.stderr = fsock_err\n", NULL);
        const int status = PyRun_SimpleStringFlags("pass", NULL);
        PyRun_SimpleStringFlags("sys.stderr = sys.__stderr__\nfsock_err.close()\n", NULL);
        if (status < 0) state.SkipWithError("pass failed");
        PyRun_SimpleStringFlags(("os.remove('" + path + "')").c_str(), NULL);
    }
}

BENCHMARK(BM_LoopEmpty);
BENCHMARK(BM_LoopKorNoop);
BENCHMARK(BM_LoopBareNoop);
BENCHMARK(BM_LoopKorNoop3);
BENCHMARK(BM_LoopBareConvert3);
BENCHMARK(BM_LoopBareConvert3Host);
BENCHMARK(BM_LoopHostNoop);
BENCHMARK(BM_LoopHostNoop3);
BENCHMARK(BM_RunStringPass);
BENCHMARK(BM_BareSequencePass);

class RatioReporter : public FastestRunReporter {
public:
    RatioReporter() : FastestRunReporter(Clock::Real) {}

    void printRatios() {
        const double empty = ns("BM_LoopEmpty");
        auto perCall = [&](const char* name) { return (ns(name) - empty) / kCallsPerLoop; };
        const double korNoop = perCall("BM_LoopKorNoop");
        const double bareNoop = perCall("BM_LoopBareNoop");
        const double korNoop3 = perCall("BM_LoopKorNoop3");
        const double bareConvert3 = perCall("BM_LoopBareConvert3");
        const double bareConvert3Host = perCall("BM_LoopBareConvert3Host");
        const double hostNoop = perCall("BM_LoopHostNoop");
        const double hostNoop3 = perCall("BM_LoopHostNoop3");
        const double runString = ns("BM_RunStringPass");
        const double bareSequence = ns("BM_BareSequencePass");
        std::printf("\nper call, empty loop subtracted:\n");
        std::printf("  kor.noop()                 %8.1f ns   bare %8.1f ns   ratio %.2f (goal <= 3)\n",
                    korNoop, bareNoop, korNoop / bareNoop);
        std::printf("  kor.noop(1, 2.5, 'a')      %8.1f ns   bare %8.1f ns   ratio %.2f (goal <= 3)\n",
                    korNoop3, bareConvert3, korNoop3 / bareConvert3);
        std::printf("    against host values      %8.1f ns   bare %8.1f ns   ratio %.2f\n", korNoop3,
                    bareConvert3Host, korNoop3 / bareConvert3Host);
        std::printf("  the same host calls alone: noop() %.1f ns, noop(1, 2.5, 'a') %.1f ns;\n"
                    "  the plug-in's own share: %.1f ns and %.1f ns\n",
                    hostNoop, hostNoop3, korNoop - hostNoop, korNoop3 - hostNoop3);
        std::printf("per run:\n");
        std::printf("  runString(\"pass\")          %8.1f us   bare %8.1f us   ratio %.2f (goal <= 1.5)\n",
                    runString / 1e3, bareSequence / 1e3, runString / bareSequence);
    }

};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = withRepetitions(argc, argv);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!setUp()) {
        std::fprintf(stderr, "bench_python: the interpreter did not start\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    std::error_code ignored;
    std::filesystem::remove_all(gMacros, ignored);
    return 0;
}
