// bench_interrupt.cpp - what the interrupt and korhost's time limit cost a
// running script, per bytecode.
//
// The same loop of kIterations empty turns (FOR_ITER, STORE_FAST,
// JUMP_ABSOLUTE: three bytecodes each) runs three ways: called straight
// from C with no run in progress, so that no level is counted and nothing
// of the interrupt is armed; as a run through runString, where the levels
// are counted and an interrupt would be delivered; and as such a run with
// korhost's watchdog waiting on the time limit. The run's own fixed cost
// (its redirection texts, some tens of microseconds) is spread over the
// three million bytecodes of a turn and is reported on its own as well.
#include <Python.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "run_control.h"
#include "script_host.h"

namespace {

constexpr int kIterations = 1000000;
constexpr double kBytecodes = 3.0 * kIterations;

KorScriptHost* gScripting = nullptr;
std::string gMacros;
std::string gLoopRun;

bool setUp() {
    char pattern[] = "/tmp/kor-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    gMacros = pattern;
    KorScriptHostOptions options;
    options.macrosFolder = gMacros;
    gScripting = new KorScriptHost();
    std::string error;
    if (!gScripting->start(options, &error)) {
        std::fprintf(stderr, "bench_interrupt: %s\n", error.c_str());
        return false;
    }
    gLoopRun = "loop_empty(" + std::to_string(kIterations) + ")\n";
    return gScripting->runString("def loop_empty(n):\n    for _ in xrange(n):\n        pass\n") == 0;
}

// Ownership: `loop` is borrowed from __main__; each call's result is new.
void BM_BytecodesOutsideARun(benchmark::State& state) {
    PyObject* loop =
        PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "loop_empty");
    if (!loop) {
        state.SkipWithError("loop function missing");
        return;
    }
    for (auto _ : state) {
        PyObject* result = PyObject_CallFunction(loop, const_cast<char*>("i"), kIterations);
        if (!result) {
            PyErr_Print();
            state.SkipWithError("the loop raised");
            return;
        }
        Py_DECREF(result);
    }
}

void BM_BytecodesInARun(benchmark::State& state) {
    for (auto _ : state)
        if (gScripting->runString(gLoopRun) != 0) state.SkipWithError("the run failed");
}

void BM_BytecodesInARunUnderATimeLimit(benchmark::State& state) {
    RunControl& control = RunControl::instance();
    for (auto _ : state) {
        control.beginRun();
        const int32_t status = gScripting->runString(gLoopRun);
        control.endRun();
        if (status != 0) state.SkipWithError("the run failed");
    }
}

void BM_EmptyRun(benchmark::State& state) {
    for (auto _ : state)
        if (gScripting->runString("pass\n") != 0) state.SkipWithError("the run failed");
}

BENCHMARK(BM_BytecodesOutsideARun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytecodesInARun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytecodesInARunUnderATimeLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyRun)->Unit(benchmark::kMicrosecond);

class CostReporter : public FastestRunReporter {
public:
    CostReporter() : FastestRunReporter(Clock::Real) {}

    void printCosts() {
        const double bare = ns("BM_BytecodesOutsideARun") / kBytecodes;
        const double run = (ns("BM_BytecodesInARun") - ns("BM_EmptyRun")) / kBytecodes;
        const double limited = (ns("BM_BytecodesInARunUnderATimeLimit") - ns("BM_EmptyRun")) / kBytecodes;
        std::printf("\nper bytecode (fastest repetition, the empty run's cost taken off):\n");
        std::printf("  no run, nothing armed        %7.3f ns\n", bare);
        std::printf("  in a run, interrupt armed    %7.3f ns   difference %+7.3f ns (%+.1f%%)\n", run,
                    run - bare, 100 * (run - bare) / bare);
        std::printf("  and under a time limit       %7.3f ns   difference %+7.3f ns (%+.1f%%)\n",
                    limited, limited - bare, 100 * (limited - bare) / bare);
        std::printf("an empty run: %.1f us\n", ns("BM_EmptyRun") / 1e3);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = withRepetitions(argc, argv);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!setUp()) return 1;
    RunControl& control = RunControl::instance();
    control.attach(gScripting->interrupt());
    control.setTimeLimit(3600, "3600");
    CostReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printCosts();
    std::error_code ignored;
    std::filesystem::remove_all(gMacros, ignored);
    return 0;
}
