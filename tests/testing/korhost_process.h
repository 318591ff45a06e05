// korhost_process.h - korhost run as a user runs it, from the build tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testing/file_support.h"
#include "testing/program_output.h"
#include "testing/scratch_folder.h"

struct KorhostProcess {
    int exitCode = -1;
    std::string out;  // standard output, with standard error when merged
    std::string err;  // standard error when kept apart
};

/// Runs the build's korhost with `arguments` (passed as they are, no shell).
/// With an `errFile`, standard error goes there and is read back into `err`;
/// without one it is merged into `out`. Line ends read back as "\n".
inline KorhostProcess runKorhost(const std::vector<std::string>& arguments, const std::string& errFile = "") {
    KorhostProcess result;
    const std::string scratch = kortest::makeScratchFolder("korhost-process");
    if (scratch.empty()) return result;
    const std::string outFile = scratch + "/stdout";
    result.exitCode =
        platformRunProgram(KOR_KORHOST_PATH, arguments, "", outFile, errFile.empty() ? outFile : errFile);
    result.out = kortest::asWritten(kortest::readFile(outFile));
    if (!errFile.empty()) result.err = kortest::asWritten(kortest::readFile(errFile));
    kortest::removeScratchFolder(scratch);
    return result;
}
