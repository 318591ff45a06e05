// korhost_main.cpp - the command-line front end of the reference host.
#include <string>
#include <vector>

#include "korhost_cli.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // UTF-8 on every platform (Windows hands main its ANSI approximation).
    std::vector<std::string> args = platformArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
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
