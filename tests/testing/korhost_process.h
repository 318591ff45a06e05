// korhost_process.h - korhost run as a user runs it, from the build tree.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

struct KorhostProcess {
    int exitCode = -1;
    std::string out;  // standard output, with standard error when merged
    std::string err;  // standard error when kept apart
};

/// Runs `build/bin/korhost ARGUMENTS` (a shell command line). With an
/// `errFile`, standard error goes there and is read back into `err`;
/// without one it is merged into `out`.
inline KorhostProcess runKorhost(const std::string& arguments, const std::string& errFile = "") {
    const std::string command = std::string(KOR_BIN_DIR) + "/korhost " + arguments +
                                (errFile.empty() ? " 2>&1" : " 2>'" + errFile + "'");
    KorhostProcess result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.out += buffer;
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!errFile.empty()) {
        std::ifstream err(errFile);
        result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    return result;
}
