// bench_files.cpp - the cost of the interpreter's own file work: reading a
// script before it runs, and reading a failed run's error file for the host.
//
// Scripts of 1, 2 and 4 MB (50-byte lines, so the runtime's compiler has
// little to do) are run normally and in debug mode, where the runtime reads
// the file itself: the normal run should cost at most twice the debug run,
// and both should grow linearly with the size. A UTF-16 script goes through
// the interpreter's own text reader. The error report is a run that writes
// 50 MB to standard error and fails; its baseline is the same 50 MB written
// to a file and read back by Python itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "kor/korcstring.h"
#include "system/process.h"
#include "script_host.h"
#include "kor/services/kordatakeys.h"

namespace {

HostScripting* gScripting = nullptr;
std::string gFolder;

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kReportBytes = 50 * kMiB;

std::string scriptPath(size_t mebibytes, const char* kind) {
    return gFolder + "/script-" + std::to_string(mebibytes) + "-" + kind + ".py";
}

// Lines of exactly 50 bytes: an assignment of a 40-byte string.
std::string scriptOf(size_t bytes) {
    const std::string line = "x = '" + std::string(40, 'a') + "'   \n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

std::string utf16leOf(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void setDebug(int debug) {
    gScripting->model().dataStore().setIntState(KorCString(KorCString::Borrow, korkey::kPythonDebug), debug);
}

bool setUp() {
    gScripting = korbench::startScripting("bench_files", &gFolder);
    if (!gScripting) return false;
    for (size_t mebibytes : {1, 2, 4}) {
        const std::string text = scriptOf(mebibytes * kMiB);
        writeFile(scriptPath(mebibytes, "utf8"), text);
        writeFile(scriptPath(mebibytes, "utf16"), utf16leOf(text));
    }
    const std::string block = "block = 'e' * " + std::to_string(kReportBytes) + "\n";
    return gScripting->runString(block) == 0;
}

void runScript(benchmark::State& state, const char* kind, int debug) {
    const size_t mebibytes = static_cast<size_t>(state.range(0));
    const std::string path = scriptPath(mebibytes, kind);
    setDebug(debug);
    for (auto _ : state) {
        const int32_t status = gScripting->runFile(path);
        if (status != 0) state.SkipWithError("the script failed");
        benchmark::DoNotOptimize(status);
    }
    setDebug(0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mebibytes * kMiB));
}

void BM_RunFile(benchmark::State& state) { runScript(state, "utf8", 0); }
void BM_RunFileDebug(benchmark::State& state) { runScript(state, "utf8", 1); }
void BM_RunFileUtf16(benchmark::State& state) { runScript(state, "utf16", 0); }

// The peak resident size since the last reset, in bytes; the reset makes the
// next figure the peak of what follows alone. Where the peak cannot be reset
// (Windows) the growth is not measured.
long peakResidentBytes() { return platformPeakResidentKiB() * 1024; }

long gReportPeakGrowth = 0;
bool gPeakMeasured = true;

void BM_ErrorReport50MB(benchmark::State& state) {
    HostScriptEngine& engine = gScripting->model().engine();
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.clearMessages();
        if (!platformResetPeakResident()) gPeakMeasured = false;
        const long before = peakResidentBytes();
        state.ResumeTiming();
        const int32_t status = gScripting->runString("sys.stderr.write(block)\nraise ValueError('end')\n");
        benchmark::DoNotOptimize(status);
        state.PauseTiming();
        const long peak = peakResidentBytes() - before;
        if (peak > growth) growth = peak;
        if (status != -1 || engine.messages().size() != 1 || engine.messages()[0].size() < kReportBytes)
            state.SkipWithError("the report did not arrive whole");
        state.ResumeTiming();
    }
    engine.clearMessages();
    gReportPeakGrowth = growth;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReportBytes));
}

// Python writing the same bytes to a file of its own and reading them back.
void BM_PythonWritesAndReads50MB(benchmark::State& state) {
    const std::string copy = korbench::pythonLiteral(gFolder + "/python-copy.log");
    const std::string code = "f = open(" + copy +
                             ", 'w')\nf.write(block)\nf.close()\n"
                             "copy = open(" +
                             copy +
                             ").read()\n"
                             "assert len(copy) == len(block)\ndel copy\n";
    for (auto _ : state) {
        const int32_t status = gScripting->runString(code);
        benchmark::DoNotOptimize(status);
        if (status != 0) state.SkipWithError("the copy failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReportBytes));
}

BENCHMARK(BM_RunFile)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFileDebug)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFileUtf16)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorReport50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PythonWritesAndReads50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const std::vector<KorComparison> comparisons = {
        {"runFile of 1 MB, normal vs debug",
         KOR_SIDE_ARG(BM_RunFile, 1),
         KOR_SIDE_ARG(BM_RunFileDebug, 1),
         {},
         "<= 2",
         1},
        {"runFile of 2 MB, normal vs debug",
         KOR_SIDE_ARG(BM_RunFile, 2),
         KOR_SIDE_ARG(BM_RunFileDebug, 2),
         {},
         "<= 2",
         0},
        {"runFile of 4 MB, normal vs debug",
         KOR_SIDE_ARG(BM_RunFile, 4),
         KOR_SIDE_ARG(BM_RunFileDebug, 4),
         {},
         "<= 2",
         0},
        {"runFile of 1 MB, UTF-16 text vs UTF-8",
         KOR_SIDE_ARG(BM_RunFileUtf16, 1),
         KOR_SIDE_ARG(BM_RunFile, 1),
         {},
         nullptr,
         1},
        {"P10 error report of 50 MB vs Python's write+read",
         KOR_SIDE(BM_ErrorReport50MB),
         KOR_SIDE(BM_PythonWritesAndReads50MB),
         {},
         "<= 1.5",
         0},
    };
    const int status = korBenchMain(argc, argv, comparisons, {}, KorBenchClock::kReal, [] {
        if (setUp()) return true;
        std::fprintf(stderr, "bench_files: the interpreter did not start\n");
        return false;
    });
    if (!gPeakMeasured)
        std::printf("error report of 50 MB: peak memory growth not measured (the system keeps one peak)\n");
    else if (gReportPeakGrowth > 0)
        std::printf("P10 peak RSS growth / report size %.2f  (%.0f MB for %.0f MB, goal <= 2)\n",
                    static_cast<double>(gReportPeakGrowth) / static_cast<double>(kReportBytes),
                    static_cast<double>(gReportPeakGrowth) / kMiB, static_cast<double>(kReportBytes) / kMiB);
    korbench::removeFolder(gFolder);
    return status;
}
