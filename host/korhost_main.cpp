// korhost_main.cpp - the command-line front end of the reference host.
#include <string>
#include <vector>

#include "korhost_cli.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    KorhostInvocation invocation;
    std::string reason;
    switch (parseKorhostCommandLine(args, &invocation, &reason)) {
    case KorhostParse::Help:
        printKorhostUsage(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitSuccess : kExitFailure;
    case KorhostParse::UsageError:
        return korhostUsageError(reason);
    case KorhostParse::Run:
        break;
    }
    return findKorhostCommand(invocation.command)->run(invocation);
}
