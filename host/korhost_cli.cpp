// korhost_cli.cpp - the parser and the usage text over korhost's two tables.
#include "korhost_cli.h"

#include <cerrno>
#include <cstring>

#include "kor/platform/signals.h"

namespace {

// Set once and never cleared, so one lost write makes every later korhostFlushStdout return false.
int gStdoutError = 0;

// Keeps the first error only. Callers clear errno beforehand, so a 0 here means the library gave
// no cause; EIO stands in, because 0 would read as "no failure".
void noteStdoutError(int error) {
    if (gStdoutError == 0) gStdoutError = error ? error : EIO;
}

// Matches the whole name exactly, with no abbreviations, so the caller cuts off any "=VALUE"
// first.
const HostCliOption* findOption(const std::string& name) {
    for (size_t i = 0; i < kKorhostOptionCount; ++i)
        if (name == kKorhostOptions[i].name) return &kKorhostOptions[i];
    return nullptr;
}

// For "run" this gives "run SCRIPT [ARG...]"; a command with empty operands gives its bare name.
// `operands` must not be null, since it is dereferenced.
std::string operandsWanted(const HostCliCommand& command) {
    std::string text = command.name;
    if (*command.operands) text += std::string(" ") + command.operands;
    return text;
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

const HostCliCommand* findKorhostCommand(const std::string& name) {
    for (size_t i = 0; i < kKorhostCommandCount; ++i)
        if (name == kKorhostCommands[i].name) return &kKorhostCommands[i];
    return nullptr;
}

// Options are applied from left to right as they are read, so after a usage error or a help
// request `*out` may already hold the earlier ones.
HostCliParse parseKorhostCommandLine(const std::vector<std::string>& args, HostCliInvocation* out,
                                     std::string* reason) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps past the "--" itself, so that the next argument is the command even when it starts
        // with a dash.
        if (arg == "--") {
            ++i;
            break;
        }
        if (isHelp(arg)) return HostCliParse::kHelp;
        if (arg.size() < 2 || arg[0] != '-') break;  // the command ("-" is one too)
        if (arg.rfind("-m", 0) == 0) break;          // -m MODULE, or -mMODULE, as python2.7 takes it

        // "--timeout=5" splits at index 9 into "--timeout" and "5". Only the first '=' counts, so
        // a value may contain more of them. Without a split `equals` is npos and substr takes the
        // whole argument.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const HostCliOption* option = findOption(name);
        if (!option) {
            *reason = "unknown option " + name;
            return HostCliParse::kUsageError;
        }
        std::string value;
        if (!option->value) {
            if (equals != std::string::npos) {
                *reason = name + " takes no value";
                return HostCliParse::kUsageError;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even "--" or "--help".
            value = args[++i];
        } else {
            *reason = name + " needs a value (" + option->value + ")";
            return HostCliParse::kUsageError;
        }
        if (!option->apply(value, *out, reason)) return HostCliParse::kUsageError;
    }

    // Without a command, a user at a terminal gets the console.
    if (i >= args.size() && !platformIsTerminal(0)) {
        *reason = "no command given";
        return HostCliParse::kUsageError;
    }
    // The increment leaves `i` at the first operand; for the implied console it stays at the end
    // and the operands are empty.
    out->command = i < args.size() ? args[i++] : "console";
    out->operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    // "-mjson.tool x" becomes the command "-m" with operands "json.tool" and "x". The module name
    // must be copied out before `command` is overwritten.
    if (out->command.size() > 2 && out->command.rfind("-m", 0) == 0) {
        out->operands.insert(out->operands.begin(), out->command.substr(2));
        out->command = "-m";
    }
    const HostCliCommand* command = findKorhostCommand(out->command);
    if (!command) {
        *reason = "unknown command " + out->command;
        return HostCliParse::kUsageError;
    }
    const size_t count = out->operands.size();
    if (count < command->minOperands || (command->maxOperands != kAnyCount && count > command->maxOperands)) {
        *reason = "usage of " + out->command + ": korhost [OPTION...] " + operandsWanted(*command);
        return HostCliParse::kUsageError;
    }
    return HostCliParse::kRun;
}

void printKorhostUsage(FILE* stream) {
    std::fprintf(stream, "usage: korhost [OPTION...] COMMAND [OPERAND...]\ncommands:\n");
    for (size_t i = 0; i < kKorhostCommandCount; ++i)
        std::fprintf(stream, "  %-28s %s\n", operandsWanted(kKorhostCommands[i]).c_str(), kKorhostCommands[i].help);
    std::fprintf(stream, "options:\n");
    for (size_t i = 0; i < kKorhostOptionCount; ++i) {
        const HostCliOption& option = kKorhostOptions[i];
        std::string shown = option.name;
        if (option.value) shown += std::string(" ") + option.value;
        std::fprintf(stream, "  %-28s %s\n", shown.c_str(), option.help);
    }
    std::fprintf(stream, "  %-28s %s\n", "-h, --help", "show this text and exit");
    std::fprintf(stream,
                 "exit status: 0 success, 1 the run failed, 2 a usage error or an unusable "
                 "input,\n"
                 "  124 the run outlived --timeout, 130 the run was interrupted (Ctrl-C)\n");
}

int korhostUsageError(const std::string& reason) {
    korhostComplain(reason);
    std::fprintf(stderr,
                 "usage: korhost [OPTION...] COMMAND [OPERAND...]\n"
                 "Try 'korhost --help' for the commands and options.\n");
    return kExitUsage;
}

void korhostComplain(const std::string& message) { std::fprintf(stderr, "korhost: %s\n", message.c_str()); }

// The flush comes first in the condition so that it runs even after a short write. A failure on
// another stream is dropped.
void korhostWrite(FILE* stream, const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if ((std::fflush(stream) != 0 || !written) && stream == stdout) noteStdoutError(errno);
}

int korhostStdoutError() { return gStdoutError; }

// ferror also catches failures of direct printf calls, which bypass korhostWrite; their errno is
// gone by now, so EIO may be recorded.
bool korhostFlushStdout() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteStdoutError(errno);
    return gStdoutError == 0;
}
