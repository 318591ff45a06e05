// korhost_commands.cpp - korhost's commands, one row and one function each.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>
#include <sstream>
#include <string>
#include <vector>

#include "binary_files.h"
#include "command_stubs.h"
#include "console.h"
#include "host_ids.h"
#include "system/host_system.h"
#include "korhost.h"
#include "korhost_cli.h"
#include "model_dump.h"
#include "system/process.h"
#include "kor/platform/signals.h"
#include "progress_service.h"
#include "run_control.h"
#include "runtime_exit.h"
#include "script_text.h"
#include "kor/services/kordatakeys.h"
#include "kor/memory/plxexhausted.h"

namespace {

int exitCodeFor(int32_t status) { return status < 0 ? kExitFailure : kExitSuccess; }

// The size a failed operator new asked for is not known here.
void endOnExhaustedMemory() { plxExhausted(0, kPlxMemoryExhausted); }

/// Whether `path` names something a script can be read from that is no
/// folder: a file, or a stream such as /dev/stdin or a named pipe, which
/// python2.7 reads as it reads a file.
bool readableStream(const std::string& path) {
    if (hostIsReadableFile(path)) return true;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::u8path(path), error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
    std::ifstream probe(std::filesystem::u8path(path), std::ios::binary);
    return probe.is_open();
}

/// Checked before the start: the plug-in would run another file for a path
/// it reads differently, and runs an unreadable file as an empty one without
/// a word.
bool readableScript(const std::string& path) {
    const std::string problem = hostPathProblem(path);
    if (!problem.empty()) {
        korhostComplain("cannot run " + path + ": the path " + problem);
        return false;
    }
    if (readableStream(path)) return true;
    korhostComplain("cannot read " + path);
    return false;
}

/// The user's start-up folder, "korhost/startup" in the settings folder,
/// when it is there and no other user may write to it (else, with a
/// message, none).
std::string userStartupFolder() {
    const std::string config = platformUserConfigFolder();
    if (config.empty()) return std::string();
    const std::string separator(1, platformPathSeparator());
    const std::string folder = config + separator + "korhost" + separator + "startup";
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::u8path(folder), error)) return std::string();
    const std::string problem = hostPathProblem(folder);
    if (!problem.empty() || platformIsWorldWritable(folder)) {
        korhostComplain("the start-up folder " + folder + " " +
                        (problem.empty() ? std::string("may be written by every user") : problem) +
                        "; its scripts do not run");
        return std::string();
    }
    return folder;
}

/// The *.py files of `folder`, in the order of their names (as bytes).
std::vector<std::string> scriptsIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder), error)) {
        const std::string name = entry.path().filename().u8string();
        std::error_code ignored;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0 && entry.is_regular_file(ignored))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> scripts;
    for (const std::string& name : names) scripts.push_back(folder + platformPathSeparator() + name);
    return scripts;
}

/// Starts the interpreter with the engine's messages on standard error and
/// the console's output states on standard output and error. The states
/// are only set when the console is shown, by --console or by --set
/// "Scripting/ShowScriptingConsole=1" alike. With `startup`, the user's
/// start-up folder runs as the plug-in starts, then each --startup folder,
/// each script a run of its own (a failing one is reported and the others
/// run), unless --no-startup.
bool startScripting(HostScripting& scripting, const HostCliInvocation& invocation, bool startup = true) {
    scripting.model().engine().setListener([](const std::string& message) { korhostWrite(stderr, message + "\n"); });
    scripting.model().dataStore().setStringHook([](const std::string& key, const KorWString& text) {
        if (key == korkey::kOutputString)
            korhostWrite(stdout, hostUtf8(text));
        else if (key == korkey::kErrorString)
            korhostWrite(stderr, hostUtf8(text));
    });
    // A script's progress goes to standard error, as a bar on a terminal.
    HostApplication::instance().provider().offer(
        "IScriptProgress",
        new HostProgress(platformIsTerminal(2), [](const std::string& text) { korhostWrite(stderr, text); }));
    HostScriptingOptions options = invocation.host;
    const bool withStartup = startup && !invocation.noStartup;
    if (withStartup) options.startupFolder = userStartupFolder();
    std::string error;
    if (!scripting.start(options, &error)) {
        korhostComplain(error);
        return false;
    }
    // From here memory.log has its folder: korhost's own requests that find
    // no memory end the process as the plug-in's do, with the report and the
    // notice, instead of failing the command they were made for.
    std::set_new_handler(endOnExhaustedMemory);
    platformEndQuietlyOnClosedOutput();
    HostRunControl& control = HostRunControl::instance();
    control.attach(scripting.interrupt());
    if (invocation.timeLimit > 0) control.setTimeLimit(invocation.timeLimit, invocation.timeLimitText);
    if (!withStartup) return true;
    for (const std::string& folder : invocation.startupFolders) {
        for (const std::string& script : scriptsIn(folder)) {
            control.beginRun();
            scripting.runFile(script);
            control.endRun();
            if (control.timedOut() || control.interrupted()) return true;
        }
    }
    return true;
}

/// One run under Ctrl-C and the time limit.
template <typename Run>
int32_t controlledRun(Run run) {
    HostRunControl& control = HostRunControl::instance();
    control.beginRun();
    const int32_t status = run();
    control.endRun();
    return status;
}

/// korhost's exit code once its runs are over, after the runtime's end: an
/// interrupted run gives 130, one stopped by the time limit 124 (with the
/// line naming the limit), whatever its own status. The runtime ends while
/// the host still stands, so that the threads and atexit handlers it waits
/// for still find the host's commands; after an interrupt it does not wait
/// for threads. That end is under the time limit as a run is, so that
/// korhost with --timeout always ends.
int finish(int code) {
    HostRunControl& control = HostRunControl::instance();
    const bool timedOut = control.timedOut();
    const bool interrupted = control.interrupted();
    // The runtime's end flushes its streams and forgets a failure it meets;
    // korhost notes one first, so that lost output still fails the run.
    korhostFlushStdout();
    control.beginRun();
    hostEndPythonRuntime(!interrupted);
    control.endRun();
    if (timedOut || control.timedOut()) {
        std::fprintf(stderr, "%s\n", control.timeLimitLine().c_str());
        code = HostRunControl::kTimedOutExit;
    } else if (interrupted) {
        code = HostRunControl::kInterruptedExit;
    }
    return code;
}

int commandInfo(HostCliInvocation& invocation) {
    HostApplication& host = HostApplication::instance();
    const std::string path =
        invocation.host.pluginPath.empty() ? HostPluginLoader::defaultPluginPath() : invocation.host.pluginPath;
    std::string error;
    if (!host.load(path, &error)) {
        korhostComplain(error);
        return kExitUsage;
    }
    IKorCompInternal* internal = host.internal();
    if (!internal) {
        korhostComplain("the component has no IKorCompInternal");
        return kExitUsage;
    }
    std::printf("component: %s\n", internal->componentName());
    std::printf("build: %s\n", internal->buildStamp());
    std::printf("classes: %d\n", internal->classCount());
    KorID id;
    for (bool more = internal->firstClass(id); more; more = internal->nextClass(id)) {
        const char* name = internal->classNameOf(id);
        std::printf("{%s} %s\n", hostFormatID(id).c_str(), name ? name : "");
    }
    return kExitSuccess;
}

int runStandardInput(HostCliInvocation& invocation);

int commandRun(HostCliInvocation& invocation) {
    const std::string& script = invocation.operands[0];
    if (script == "-") return runStandardInput(invocation);
    if (!readableScript(script)) return kExitUsage;
    HostScripting scripting;
    if (!startScripting(scripting, invocation)) return kExitUsage;
    // sys.argv as python2.7 gives it: the script's path, then its arguments.
    return finish(
        exitCodeFor(controlledRun([&] { return scripting.runFileWithArguments(script, invocation.operands); })));
}

int commandExec(HostCliInvocation& invocation) {
    HostScripting scripting;
    if (!startScripting(scripting, invocation)) return kExitUsage;
    return finish(exitCodeFor(controlledRun([&] { return scripting.runString(invocation.operands[0]); })));
}

/// `bytes` as a Python byte-string literal that holds them exactly.
std::string pythonBytesLiteral(const std::string& bytes) {
    std::string literal = "'";
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr(" ._-/:=,+@%", c)) {
            literal += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            literal += escaped;
        }
    }
    return literal + "'";
}

/// The run of `run - ARG...`: the script is what standard input holds up to
/// its end, run as python2.7 - ARG... runs it: sys.argv is ['-', ARG...],
/// the current folder ('') comes first on sys.path, __file__ is '<stdin>',
/// and the script's code is named "<stdin>". Its errors show its own frames
/// only: the frame of this text is taken off the traceback, and a script
/// that does not compile is shown as python2.7 shows it, without one.
std::string standardInputRun(const std::vector<std::string>& operands) {
    std::string argv = "['-'";
    for (size_t i = 1; i < operands.size(); ++i) argv += ", " + pythonBytesLiteral(operands[i]);
    argv += "]";
    return "__file__ = '<stdin>'\n"
           "__import__('sys').argv[:] = " +
           argv +
           "\n"
           "__import__('sys').path.insert(0, '')\n"
           "try:\n"
           "    exec compile(__import__('sys').stdin.read(), '<stdin>', 'exec', 0, 1)\n"
           "except:\n"
           "    if __import__('sys').exc_info()[2].tb_next is None:\n"
           // The error came from compile(): the hook shows it once without
           // the traceback, whose only frame is this text's, and is then put
           // back.
           "        __import__('sys').excepthook = (lambda shown: lambda t, v, tb: ("
           "setattr(__import__('sys'), 'excepthook', shown), shown(t, v, None)))("
           "__import__('sys').excepthook)\n"
           "        raise\n"
           "    raise __import__('sys').exc_info()[0], __import__('sys').exc_info()[1], "
           "__import__('sys').exc_info()[2].tb_next\n";
}

/// `run -`. At a terminal python2.7 - gives its prompt: here that is the
/// console.
int runStandardInput(HostCliInvocation& invocation) {
    HostScripting scripting;
    if (!startScripting(scripting, invocation)) return kExitUsage;
    if (platformIsTerminal(0)) return finish(runConsole(scripting, HostRunControl::instance()));
    const std::string code = standardInputRun(invocation.operands);
    return finish(exitCodeFor(controlledRun([&] { return scripting.runString(code); })));
}

/// As python2.7 -m MODULE ARG... runs it: runpy finds the module on
/// sys.path, with the current folder ('') first, and runs it as __main__
/// with sys.argv[0] its file and the arguments after it. A module that
/// cannot be found ends the run with runpy's message ("...: No module named
/// x") and status 1.
int commandModule(HostCliInvocation& invocation) {
    std::string argv = "['-c'";
    for (size_t i = 1; i < invocation.operands.size(); ++i) argv += ", " + pythonBytesLiteral(invocation.operands[i]);
    argv += "]";
    const std::string code = "__import__('sys').argv[:] = " + argv + "\n" + "__import__('sys').path.insert(0, '')\n" +
                             "__import__('runpy')._run_module_as_main(" + pythonBytesLiteral(invocation.operands[0]) +
                             ", True)\n";
    HostScripting scripting;
    if (!startScripting(scripting, invocation)) return kExitUsage;
    return finish(exitCodeFor(controlledRun([&] { return scripting.runString(code); })));
}

/// OUT is opened before the run, so that a run is not wasted on a file that
/// cannot be written, and keeps its content until the recording replaces it.
int commandRecord(HostCliInvocation& invocation) {
    const std::string& script = invocation.operands[0];
    const std::string& outPath = invocation.operands[1];
    if (!readableScript(script)) return kExitUsage;
    // The recording replaces OUT after the run: OUT being the script itself
    // (by any name) would lose the script.
    if (hostIsSameFile(script, outPath)) {
        korhostComplain("cannot write " + outPath + ": it is the script " + script + " itself");
        return kExitUsage;
    }
    PlatformOutputFile out;
    std::string reason;
    if (!out.open(outPath, &reason)) {
        korhostComplain("cannot write " + outPath + ": " + reason);
        return kExitUsage;
    }
    invocation.host.record = true;
    HostScripting scripting;
    if (!startScripting(scripting, invocation)) return kExitUsage;
    const int32_t status = controlledRun([&] { return scripting.runFile(script); });
    std::ostringstream text;
    if (!scripting.writeRecorded(text)) {
        korhostComplain("cannot write the recording of " + script);
        return finish(kExitFailure);
    }
    if (!out.replaceWith(text.str(), &reason)) {
        korhostComplain("cannot write " + outPath + ": " + reason);
        return finish(kExitFailure);
    }
    return finish(exitCodeFor(status));
}

int commandKeywords(HostCliInvocation& invocation) {
    HostScripting scripting;
    if (!startScripting(scripting, invocation, false)) return kExitUsage;
    for (const std::string& word : scripting.keywords()) std::printf("%s\n", word.c_str());
    return finish(kExitSuccess);
}

int commandConsole(HostCliInvocation& invocation) {
    HostScripting scripting;
    if (!startScripting(scripting, invocation)) return kExitUsage;
    return finish(runConsole(scripting, HostRunControl::instance()));
}

/// The stub module of korhost's commands, to OUT or standard output. OUT
/// is opened before the plug-in is loaded, as record opens its OUT.
int commandStubs(HostCliInvocation& invocation) {
    PlatformOutputFile out;
    std::string reason;
    const bool toFile = !invocation.operands.empty();
    if (toFile && !out.open(invocation.operands[0], &reason)) {
        korhostComplain("cannot write " + invocation.operands[0] + ": " + reason);
        return kExitUsage;
    }
    HostScripting scripting;
    if (!startScripting(scripting, invocation, false)) return kExitUsage;
    std::ostringstream text;
    writeCommandStubs(commandStubsOf(scripting.model().commands()), scripting.keywords(), text);
    if (!toFile) {
        korhostWrite(stdout, text.str());
        return finish(kExitSuccess);
    }
    if (!out.replaceWith(text.str(), &reason)) {
        korhostComplain("cannot write " + invocation.operands[0] + ": " + reason);
        return finish(kExitFailure);
    }
    return finish(kExitSuccess);
}

/// The section tree of a model file: 0 for a whole file, 1 when reading
/// stopped early (the reason goes to standard error), 2 when the file cannot
/// be opened.
int commandDump(HostCliInvocation& invocation) {
    const std::string& path = invocation.operands[0];
    // The host's services and parameter classes: records are loaded to show
    // their values.
    HostApplication::instance();
    std::string error;
    HostBinaryInFile* file = HostBinaryInFile::open(path, &error);
    if (!file) {
        korhostComplain("cannot read " + path + ": " + error);
        return kExitUsage;
    }
    const HostModelDump dump = hostDumpModel(*file);
    delete file;
    for (const std::string& line : dump.lines) std::printf("%s\n", line.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailure;
    if (dump.whole) return kExitSuccess;
    char offset[48];
    std::snprintf(offset, sizeof offset, "%llu (0x%llX)", static_cast<unsigned long long>(dump.stoppedAt),
                  static_cast<unsigned long long>(dump.stoppedAt));
    korhostComplain(path + ": stopped at offset " + offset + ": " + dump.reason);
    return kExitFailure;
}

}  // namespace

const HostCliCommand kKorhostCommands[] = {
    {"info", "", "show the plug-in's component and classes", 0, 0, commandInfo},
    {"run", "SCRIPT [ARG...]", "run a Python script with arguments", 1, kAnyCount, commandRun},
    {"exec", "CODE", "run Python source text", 1, 1, commandExec},
    {"-m", "MODULE [ARG...]", "run a library module as a script, as python2.7 -m does", 1, kAnyCount, commandModule},
    {"record", "SCRIPT OUT", "run SCRIPT, then write its scene changes to OUT", 2, 2, commandRecord},
    {"keywords", "", "list the Python keywords", 0, 0, commandKeywords},
    {"console", "",
     "read Python from standard input as the Python prompt does (the default "
     "on a terminal)",
     0, 0, commandConsole},
    {"dump", "FILE", "show the sections of a model file", 1, 1, commandDump},
    {"stubs", "[OUT]",
     "write a Python module of stubs of the host's commands (for editors) to OUT or "
     "standard output",
     0, 1, commandStubs},
};
const size_t kKorhostCommandCount = sizeof kKorhostCommands / sizeof kKorhostCommands[0];
