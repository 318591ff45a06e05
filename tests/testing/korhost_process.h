// korhost_process.h - korhost run as a user runs it, from the build tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system/process.h"
#include "testing/file_support.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"

struct KorhostProcess {
    int exitCode = -1;
    std::string out;  // standard output, with standard error when merged
    std::string err;  // standard error when kept apart
};

/// How korhost is run: where, from what input, and whether its standard
/// error is kept apart from its standard output.
struct KorhostOptions {
    std::string folder;        // its working folder; "" for the current one
    std::string inPath;        // its standard input read from this file; "" leaves it
    bool separateErr = false;  // standard error into `err` instead of merged into `out`
};

/// Runs the build's korhost with `arguments` (passed as they are, no shell)
/// as `options` say. Line ends read back as "\n".
inline KorhostProcess runKorhost(const std::vector<std::string>& arguments, const KorhostOptions& options = {}) {
    KorhostProcess result;
    const std::string scratch = kortest::makeScratchFolder("korhost-process");
    if (scratch.empty()) return result;
    const std::string outFile = scratch + "/stdout";
    const std::string errFile = options.separateErr ? scratch + "/stderr" : outFile;
    result.exitCode = platformRunProgram(KOR_KORHOST_PATH, arguments, options.folder, outFile, errFile, options.inPath);
    result.out = kortest::asWritten(kortest::readFile(outFile));
    if (options.separateErr) result.err = kortest::asWritten(kortest::readFile(errFile));
    kortest::removeScratchFolder(scratch);
    return result;
}
