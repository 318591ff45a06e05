// korhost_cli.h - korhost's command line: the table of options, the table of
// commands, and the parser and usage text made from them.
//
// A new option is one row in kKorhostOptions (korhost_options.cpp) with a
// function that applies its value; a new command is one row in
// kKorhostCommands (korhost_commands.cpp) with the function that runs it.
// The usage text is generated from both tables.
//
//   korhost [OPTION...] COMMAND [OPERAND...]
//
// Options come before the command: everything after it belongs to the command
// (a script's arguments may look like options). "--NAME VALUE" and
// "--NAME=VALUE" are the same; "--" ends the options.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "script_host.h"

/// Exit codes: 0 success, 1 the run failed (a script error, output that could
/// not be written), 2 a usage error or an input that cannot be used.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

/// What the command line asks for.
struct HostCliInvocation {
    HostScriptingOptions host;
    /// --timeout: runs longer than this many seconds are interrupted; 0 for
    /// no limit. `timeLimitText` is the value as the user wrote it.
    double timeLimit = 0;
    std::string timeLimitText;
    std::string command;
    std::vector<std::string> operands;
    /// --startup: folders whose scripts run after the plug-in's own
    /// start-up folder, in this order.
    std::vector<std::string> startupFolders;
    /// --no-startup: no start-up folder runs.
    bool noStartup = false;
};

struct HostCliOption {
    const char* name;   // "--plugin"
    const char* value;  // the value's name in the usage; nullptr for a flag
    const char* help;
    /// Takes the value ("" for a flag); false with a reason for a usage error.
    bool (*apply)(const std::string& value, HostCliInvocation& into, std::string* reason);
};

constexpr size_t kAnyCount = static_cast<size_t>(-1);

struct HostCliCommand {
    const char* name;      // "run"
    const char* operands;  // "SCRIPT [ARG...]" in the usage
    const char* help;
    size_t minOperands;
    size_t maxOperands;  // kAnyCount: no limit
    /// Runs the command; returns the exit code.
    int (*run)(HostCliInvocation& invocation);
};

extern const HostCliOption kKorhostOptions[];
extern const size_t kKorhostOptionCount;
extern const HostCliCommand kKorhostCommands[];
extern const size_t kKorhostCommandCount;

enum class HostCliParse { kRun, kHelp, kUsageError };

/// Fills `*out` from the arguments after the program name. UsageError comes
/// with a one-line reason in `*reason`; Help means "--help" or "-h" was given.
HostCliParse parseKorhostCommandLine(const std::vector<std::string>& args, HostCliInvocation* out, std::string* reason);

/// The command named `name`, or nullptr.
const HostCliCommand* findKorhostCommand(const std::string& name);

/// The usage text made from the two tables.
void printKorhostUsage(FILE* stream);

/// "korhost: REASON" and the usage line on standard error; returns kExitUsage.
int korhostUsageError(const std::string& reason);

/// "korhost: MESSAGE" on standard error.
void korhostComplain(const std::string& message);

/// Writes and flushes `text`; a failure on standard output is remembered for
/// korhostStdoutError.
void korhostWrite(FILE* stream, const std::string& text);
/// The errno of the first failed write or flush of standard output made
/// through korhostWrite or korhostFlushStdout, 0 for none.
int korhostStdoutError();
/// Flushes standard output; false when it or an earlier write failed.
bool korhostFlushStdout();
