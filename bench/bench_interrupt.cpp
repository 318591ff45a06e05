// bench_interrupt.cpp - what the interrupt and korhost's time limit cost a
// running script, per bytecode.
//
// The same loop of kIterations empty turns (FOR_ITER, STORE_FAST,
// JUMP_ABSOLUTE: three bytecodes each) runs as a run through runString,
// where the run's levels are counted and an interrupt would be delivered,
// against the loop called straight from C with no run in progress (nothing
// of the interrupt armed) right after an empty run, so that both sides pay
// a run's fixed cost (its redirection texts) once. A second comparison adds
// korhost's watchdog waiting on a time limit to the run.
#include <Python.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_host.h"
#include "run_control.h"
#include "script_host.h"

namespace {

constexpr int kIterations = 100000;
constexpr int64_t kBytecodes = 3 * int64_t(kIterations);

HostScripting* gScripting = nullptr;
std::string gMacros;
std::string gLoopRun;

bool setUp() {
    gScripting = korbench::startScripting("bench_interrupt", &gMacros);
    if (!gScripting) return false;
    gLoopRun = "loop_empty(" + std::to_string(kIterations) + ")\n";
    return gScripting->runString("def loop_empty(n):\n    for _ in xrange(n):\n        pass\n") == 0;
}

// Ownership: `loop` is borrowed from __main__; each call's result is new.
void BM_BytecodesOutsideARunAfterAnEmptyOne(benchmark::State& state) {
    PyObject* loop = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "loop_empty");
    if (!loop) {
        state.SkipWithError("loop function missing");
        return;
    }
    for (auto _ : state) {
        if (gScripting->runString("pass\n") != 0) state.SkipWithError("the run failed");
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
    HostRunControl& control = HostRunControl::instance();
    for (auto _ : state) {
        control.beginRun();
        const int32_t status = gScripting->runString(gLoopRun);
        control.endRun();
        if (status != 0) state.SkipWithError("the run failed");
    }
}

BENCHMARK(BM_BytecodesOutsideARunAfterAnEmptyOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytecodesInARun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytecodesInARunUnderATimeLimit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KorComparison inARun{"bytecodes in a run / outside any run", KOR_SIDE(BM_BytecodesInARun),
                         KOR_SIDE(BM_BytecodesOutsideARunAfterAnEmptyOne)};
    inARun.goal = "<= 1.0";
    inARun.irIterations = 4;
    inARun.perIteration = kBytecodes;
    KorComparison underALimit{"under a time limit / without one", KOR_SIDE(BM_BytecodesInARunUnderATimeLimit),
                              KOR_SIDE(BM_BytecodesInARun)};
    underALimit.goal = "<= 1.0";
    underALimit.irIterations = 4;
    underALimit.perIteration = kBytecodes;
    const int status = korBenchMain(argc, argv, {inARun, underALimit}, {}, KorBenchClock::kReal, [] {
        if (!setUp()) return false;
        HostRunControl& control = HostRunControl::instance();
        control.attach(gScripting->interrupt());
        control.setTimeLimit(3600, "3600");
        return true;
    });
    korbench::removeFolder(gMacros);
    return status;
}
