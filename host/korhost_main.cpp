// korhost_main.cpp - the command-line front end of the reference host.
#include <cstdio>
#include <string>
#include <vector>

#include "system/host_system.h"
#include "korhost_cli.h"
#include "system/process.h"

namespace {

/// Output that never reached standard output (a full disk, /dev/full) makes
/// the run a failure: a caller must not take a lost result for a good one.
int withOutputChecked(int exitCode) {
    if (korhostFlushStdout()) return exitCode;
    korhostComplain("cannot write standard output: " + platformErrorText(korhostStdoutError()));
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: one opened on a closed standard
    // descriptor would receive what is meant for that stream.
    if (!platformEnsureStandardDescriptors()) return kExitFailure;

    // UTF-8 on every platform (Windows hands main its ANSI approximation).
    std::vector<std::string> args = platformArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    HostCliInvocation invocation;
    std::string reason;
    switch (parseKorhostCommandLine(args, &invocation, &reason)) {
        case HostCliParse::kHelp:
            printKorhostUsage(stdout);
            return withOutputChecked(kExitSuccess);
        case HostCliParse::kUsageError:
            return korhostUsageError(reason);
        case HostCliParse::kRun:
            break;
    }
    return withOutputChecked(findKorhostCommand(invocation.command)->run(invocation));
}
