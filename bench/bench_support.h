// bench_support.h - the runner and reporter every benchmark program uses.
//
// A program names its comparisons: our side, the baseline it is measured
// against, and optionally a benchmark whose time both include and that is
// taken off each (an empty loop). korBenchMain then runs, in every
// repetition, each comparison's benchmarks side by side (ours, then its
// baseline), so that each ratio compares two runs made under the same load
// of a shared machine; it prints every run as the console reporter does and,
// per comparison, the median of the per-repetition ratios with their range.
//
// With --ir=FILE (what `make bench-ir` passes, running the program under
// callgrind with --callgrind-out-file=FILE) each side runs a fixed number of
// iterations instead, and its instructions per iteration are taken from
// callgrind's counts as (I(2n) - I(n)) / n, so that set-up costs cancel; the
// program prints instruction ratios, the figure to trust on a noisy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KOR_BENCH_HAS_CALLGRIND 1
#endif

/// One registered benchmark: its function and the name it runs under.
struct KorBenchSide {
    void (*fn)(benchmark::State&) = nullptr;
    const char* name = nullptr;  // "BM_X", or "BM_X/16" for an Arg of 16
    int64_t arg = -1;            // that Arg, or -1
};
#define KOR_SIDE(fn) \
    KorBenchSide { fn, #fn, -1 }
#define KOR_SIDE_ARG(fn, a) \
    KorBenchSide { fn, #fn "/" #a, a }

struct KorComparison {
    const char* label;
    KorBenchSide ours;
    KorBenchSide baseline;
    /// Run beside both and taken off each (for loops timed with their body).
    KorBenchSide subtracted = {};
    /// The goal as text ("<= 1.0"), or null.
    const char* goal = nullptr;
    /// Iterations of one side under callgrind (n above); 0 leaves the
    /// comparison out there (a run too long to count).
    int64_t irIterations = 200;
    /// Operations in one iteration, for the instructions per operation printed.
    int64_t perIteration = 1;
};

enum class KorBenchClock { kCpu, kReal };

namespace korbench {

/// The console reporter that also keeps the last per-iteration time of each
/// run, in nanoseconds.
class PairedReporter : public benchmark::ConsoleReporter {
public:
    explicit PairedReporter(KorBenchClock clock) : ConsoleReporter(OO_Tabular), clock_(clock) {}
    // The machine is described once, not before every run.
    bool ReportContext(const Context& context) override {
        if (described_) return true;
        described_ = true;
        return ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // A benchmark registered with UseRealTime (one that waits for
            // threads of its own) is timed by the wall clock in either case.
            const bool wall = clock_ == KorBenchClock::kReal || run.run_name.time_type == "real_time";
            const double t = wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            // Keyed by function and arguments: "BM_X/16", without the
            // "/iterations:3" or "/real_time" that options add to the name.
            const std::string key =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            last_[key] = t / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    /// The time of the last run of `name`, or 0 when it did not run (or failed).
    double take(const std::string& name) {
        auto found = last_.find(name);
        if (found == last_.end()) return 0;
        const double ns = found->second;
        last_.erase(found);
        return ns;
    }

private:
    KorBenchClock clock_;
    bool described_ = false;
    std::map<std::string, double> last_;
};

/// Reports nothing: the runs under callgrind are counted, not timed.
class SilentReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>&) override {}
};

/// The system's folder for temporary files, with '/' between its names (the
/// form the reference host takes on either system), or "" with the reason on
/// standard error.
inline std::string tempFolder(const char* program) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        std::fprintf(stderr, "%s: no folder for temporary files: %s\n", program, error.message().c_str());
        return std::string();
    }
    std::string folder = base.generic_u8string();
    // Windows gives the folder with a separator at its end.
    while (folder.size() > 1 && folder.back() == '/' && folder[folder.size() - 2] != ':') folder.pop_back();
    return folder;
}

/// A fresh folder "PROGRAM-XXXXXXXX" of the program's own under the
/// temporary folder, in the same form, or "" with the reason on standard
/// error.
inline std::string scratchFolder(const char* program) {
    const std::string base = tempFolder(program);
    if (base.empty()) return base;
    std::mt19937 pick(std::random_device{}());
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(pick()));
        const std::string folder = base + "/" + program + suffix;
        if (std::filesystem::create_directory(std::filesystem::u8path(folder), error)) return folder;
        if (error) break;
    }
    std::fprintf(stderr, "%s: cannot make a folder in %s: %s\n", program, base.c_str(),
                 error ? error.message().c_str() : "every name tried is taken");
    return std::string();
}

/// Removes `folder` with everything in it.
inline void removeFolder(const std::string& folder) {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(std::filesystem::u8path(folder), ignored);
}

/// `text` as a Python string literal: quoted, its backslashes and quotes
/// escaped (a Windows path holds backslashes).
inline std::string pythonLiteral(const std::string& text) {
    std::string literal = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') literal += '\\';
        literal += c;
    }
    return literal + "'";
}

inline std::string escaped(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

inline std::string exactly(const std::string& name) { return "^" + escaped(name) + "$"; }

/// The runs of a registered benchmark, whatever options ("/iterations:3",
/// "/real_time") add to its name.
inline std::string registered(const std::string& name) { return "^" + escaped(name) + "(/[a-z_]+(:[0-9]+)?)*$"; }

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void printRatioLine(const KorComparison& c, const std::vector<double>& ratios, const char* unit) {
    if (ratios.empty()) {
        std::printf("  %-44s  no figure (a side failed)\n", c.label);
        return;
    }
    const auto range = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  %-44s %7.2f  [%.2f .. %.2f]%s%s  (%s / %s%s%s, %s)\n", c.label, median(ratios), *range.first,
                *range.second, c.goal ? "  goal " : "", c.goal ? c.goal : "", c.ours.name, c.baseline.name,
                c.subtracted.name ? ", less " : "", c.subtracted.name ? c.subtracted.name : "", unit);
}

inline int timedRuns(const std::vector<KorComparison>& comparisons, const std::vector<KorBenchSide>& alone,
                     KorBenchClock clock, int repetitions) {
    PairedReporter reporter(clock);
    std::vector<std::vector<double>> ratios(comparisons.size());
    for (int r = 0; r < repetitions; ++r) {
        for (size_t i = 0; i < comparisons.size(); ++i) {
            const KorComparison& c = comparisons[i];
            double less = 0;
            if (c.subtracted.name) {
                benchmark::RunSpecifiedBenchmarks(&reporter, registered(c.subtracted.name));
                less = reporter.take(c.subtracted.name);
            }
            benchmark::RunSpecifiedBenchmarks(&reporter, registered(c.ours.name));
            const double ours = reporter.take(c.ours.name) - less;
            benchmark::RunSpecifiedBenchmarks(&reporter, registered(c.baseline.name));
            const double baseline = reporter.take(c.baseline.name) - less;
            if (ours > 0 && baseline > 0) ratios[i].push_back(ours / baseline);
        }
    }
    for (const KorBenchSide& side : alone) benchmark::RunSpecifiedBenchmarks(&reporter, registered(side.name));
    std::printf(
        "\npaired ratios, ours / baseline: median of %d repetitions [lowest .. highest],\n"
        "each repetition of ours against the baseline run right after it\n",
        repetitions);
    for (size_t i = 0; i < comparisons.size(); ++i) printRatioLine(comparisons[i], ratios[i], "time");
    return 0;
}

#ifdef KOR_BENCH_HAS_CALLGRIND
/// The instruction total of callgrind's dump number `dump` of `base`.
inline double dumpTotal(const std::string& base, int dump) {
    std::ifstream in(base + "." + std::to_string(dump));
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 8, "totals: ") == 0) return std::strtod(line.c_str() + 8, nullptr);
    return -1;
}

/// Instructions per iteration of `side` (0 when there is no side, -1 when
/// it could not be counted).
inline double instructionsPerIteration(const KorBenchSide& side, int64_t n, const std::string& base, int* dumps) {
    if (!side.fn) return 0;
    SilentReporter silent;
    double totals[2] = {0, 0};
    for (int k = 0; k < 3; ++k) {
        // A warm-up run of one iteration first, so that first-use costs
        // (static data, caches of the code under test) stay out.
        const int64_t iterations = k == 0 ? 1 : n * k;
        const std::string name = std::string("ir/") + side.name + "/" + std::to_string(k);
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), side.fn);
        if (side.arg >= 0) b->Arg(side.arg);
        b->Iterations(iterations);
        // Registered with Iterations, the run's name ends in "/iterations:N".
        const std::string filter = exactly((side.arg >= 0 ? name + "/" + std::to_string(side.arg) : name) +
                                           "/iterations:" + std::to_string(iterations));
        if (k == 0) {
            benchmark::RunSpecifiedBenchmarks(&silent, filter);
            continue;
        }
        CALLGRIND_ZERO_STATS;
        benchmark::RunSpecifiedBenchmarks(&silent, filter);
        CALLGRIND_DUMP_STATS_AT(name.c_str());
        totals[k - 1] = dumpTotal(base, ++*dumps);
    }
    if (totals[0] < 0 || totals[1] < 0) return -1;
    return (totals[1] - totals[0]) / static_cast<double>(n);
}
#endif

inline int countedRuns(const std::vector<KorComparison>& comparisons, const std::string& base) {
#ifdef KOR_BENCH_HAS_CALLGRIND
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "--ir wants the program run under callgrind (make bench-ir)\n");
        return 2;
    }
    int dumps = 0;
    // Each side is counted once: a benchmark registered twice under one name
    // would run twice.
    std::map<std::string, double> counted;
    auto count = [&](const KorBenchSide& side, int64_t n) {
        if (!side.fn) return 0.0;
        auto found = counted.find(side.name);
        if (found != counted.end()) return found->second;
        return counted[side.name] = instructionsPerIteration(side, n, base, &dumps);
    };
    std::printf("instructions per iteration under callgrind, ours / baseline\n");
    for (const KorComparison& c : comparisons) {
        if (c.irIterations == 0) {
            std::printf("  %-44s  not counted (too long a run for callgrind)\n", c.label);
            continue;
        }
        const double less = count(c.subtracted, c.irIterations);
        const double ours = count(c.ours, c.irIterations) - less;
        const double baseline = count(c.baseline, c.irIterations) - less;
        if (less < 0 || ours <= 0 || baseline <= 0) {
            std::printf("  %-44s  no figure (a side could not be counted)\n", c.label);
            continue;
        }
        const double per = static_cast<double>(c.perIteration);
        std::printf("  %-44s %7.2f  (%.0f / %.0f instructions per %s%s%s)\n", c.label, ours / baseline, ours / per,
                    baseline / per, c.perIteration > 1 ? "operation" : "iteration", c.goal ? ", goal " : "",
                    c.goal ? c.goal : "");
    }
    return 0;
#else
    (void)comparisons;
    (void)base;
    std::fprintf(stderr, "--ir needs valgrind's callgrind.h at build time\n");
    return 2;
#endif
}

}  // namespace korbench

/// The main of a benchmark program. `setUp` (optional) runs once before any
/// benchmark; false ends the program with status 1. Options: --repetitions=N
/// (default 7), --ir=FILE, and Google Benchmark's own; with
/// --benchmark_filter the named benchmarks run as Google Benchmark runs them.
inline int korBenchMain(int argc, char** argv, const std::vector<KorComparison>& comparisons,
                        const std::vector<KorBenchSide>& alone, KorBenchClock clock,
                        const std::function<bool()>& setUp = {}) {
    int repetitions = 7;
    std::string irBase;
    bool filtered = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--repetitions=", 14) == 0)
            repetitions = std::max(1, std::atoi(argv[i] + 14));
        else if (std::strncmp(argv[i], "--ir=", 5) == 0)
            irBase = argv[i] + 5;
        else
            args.push_back(argv[i]);
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filtered = true;
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    if (setUp && !setUp()) return 1;
    int status = 0;
    if (!irBase.empty())
        status = korbench::countedRuns(comparisons, irBase);
    else if (filtered)
        benchmark::RunSpecifiedBenchmarks();
    else
        status = korbench::timedRuns(comparisons, alone, clock, repetitions);
    benchmark::Shutdown();
    return status;
}
