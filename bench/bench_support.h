// bench_support.h - what the benchmark programs share.
#pragma once

#include <cstring>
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
