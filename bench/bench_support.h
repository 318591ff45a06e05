// bench_support.h - what the benchmark programs share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

/// The command line with 7 repetitions added unless one was asked for: on a
/// shared machine the ratios are taken from each benchmark's fastest run.
inline std::vector<char*> withRepetitions(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=7";
    std::vector<char*> args(argv, argv + argc);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) return args;
    args.push_back(repetitions);
    return args;
}

/// Prints as the console reporter does and keeps each benchmark's fastest
/// repetition, per iteration, in nanoseconds: on a shared machine the slower
/// repetitions measure the neighbours.
class FastestRunReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Real };
    explicit FastestRunReporter(Clock clock) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double t = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            const double ns = t / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            keep(run.run_name.function_name, ns);
            if (!run.run_name.args.empty()) keep(run.run_name.function_name + "/" + run.run_name.args, ns);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// The fastest time of `name` in nanoseconds, or 0 when it did not run;
    /// "BM_Name/4" names the runs with argument 4 alone.
    double ns(const std::string& name) const {
        auto found = fastest_.find(name);
        return found == fastest_.end() ? 0 : found->second;
    }

private:
    void keep(const std::string& name, double ns) {
        auto found = fastest_.find(name);
        if (found == fastest_.end() || ns < found->second) fastest_[name] = ns;
    }

    Clock clock_;
    std::map<std::string, double> fastest_;
};
