// korhost_options.cpp - korhost's options, one row and one function each.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "system/host_system.h"
#include "korhost_cli.h"
#include "script_text.h"
#include "kor/services/kordatakeys.h"

namespace {

bool blankAtAnEnd(const std::string& text) {
    return !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                             std::isspace(static_cast<unsigned char>(text.back())));
}

/// A decimal 32-bit integer, an optional '-' and digits, nothing around them.
bool parseInt32(const std::string& text, int32_t* out) {
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits) return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool applyPlugin(const std::string& value, HostCliInvocation& into, std::string* reason) {
    if (value.empty()) {
        *reason = "--plugin wants a path, not an empty text";
        return false;
    }
    into.host.pluginPath = value;
    return true;
}

bool applyConsole(const std::string&, HostCliInvocation& into, std::string*) {
    into.host.console = true;
    return true;
}

bool applyRollback(const std::string&, HostCliInvocation& into, std::string*) {
    into.host.rollback = true;
    return true;
}

/// KEY=INT, split at the last '=' (keys hold spaces and slashes). A key is
/// taken as written: one with blanks at an end names another state than the
/// user meant, so it is refused rather than trimmed.
bool applySet(const std::string& value, HostCliInvocation& into, std::string* reason) {
    const size_t equals = value.rfind('=');
    int32_t number = 0;
    if (equals == std::string::npos || equals == 0 || !parseInt32(value.substr(equals + 1), &number)) {
        *reason = "--set wants KEY=INT, not '" + value + "'";
        return false;
    }
    const std::string key = value.substr(0, equals);
    if (blankAtAnEnd(key)) {
        *reason = "--set: the key '" + key + "' begins or ends with a blank";
        return false;
    }
    into.host.intStates.emplace_back(key, number);
    return true;
}

/// KEY=TEXT, split at the first '=' (a text may hold one, and may be empty).
/// The key is taken as written, as with --set.
bool applySetText(const std::string& value, HostCliInvocation& into, std::string* reason) {
    const size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0) {
        *reason = "--set-text wants KEY=TEXT, not '" + value + "'";
        return false;
    }
    const std::string key = value.substr(0, equals);
    if (blankAtAnEnd(key)) {
        *reason = "--set-text: the key '" + key + "' begins or ends with a blank";
        return false;
    }
    into.host.textStates.emplace_back(key, value.substr(equals + 1));
    return true;
}

/// The checks --macros and --startup share: the folder must exist, be
/// nameable by the plug-in and not be writable by every user (who could put
/// a file of theirs in it).
bool checkOwnFolder(const char* option, const std::string& value, std::string* reason) {
    std::error_code error;
    const std::string problem = hostPathProblem(value);
    if (!problem.empty()) {
        *reason = std::string(option) + ": the folder '" + value + "' " + problem;
        return false;
    }
    if (value.empty() || !std::filesystem::is_directory(std::filesystem::u8path(value), error)) {
        *reason = std::string(option) + ": no folder '" + value + "'";
        return false;
    }
    if (platformIsWorldWritable(value)) {
        *reason = std::string(option) + ": every user may write to '" + value + "'";
        return false;
    }
    return true;
}

/// The error file in the folder is created, written and removed by name on
/// every run, so a folder any user may write to (where another can plant a
/// link in its place) is refused, and so is a link found there now.
bool applyMacros(const std::string& value, HostCliInvocation& into, std::string* reason) {
    if (!checkOwnFolder("--macros", value, reason)) return false;
    std::error_code error;
    const std::filesystem::path errorFile = std::filesystem::u8path(value) / korfile::kScriptErrors;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(errorFile, error))) {
        *reason = "--macros: " + errorFile.u8string() + " is a symbolic link";
        return false;
    }
    into.host.macrosFolder = value;
    return true;
}

/// Its scripts run as the user's own: checked as --macros is.
bool applyStartup(const std::string& value, HostCliInvocation& into, std::string* reason) {
    if (!checkOwnFolder("--startup", value, reason)) return false;
    into.startupFolders.push_back(value);
    return true;
}

bool applyNoStartup(const std::string&, HostCliInvocation& into, std::string*) {
    into.noStartup = true;
    return true;
}

/// The runtime reads the PYTHON* variables only when the host's data store
/// says so.
bool applyPythonEnv(const std::string&, HostCliInvocation& into, std::string*) {
    into.host.intStates.emplace_back(korkey::kUsePythonEnvironment, 1);
    return true;
}

/// A positive, finite number of seconds, as timeout(1) takes it.
bool applyTimeout(const std::string& value, HostCliInvocation& into, std::string* reason) {
    errno = 0;
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
        std::isspace(static_cast<unsigned char>(value[0]))) {
        *reason = "--timeout wants a positive number of seconds, not '" + value + "'";
        return false;
    }
    into.timeLimit = seconds;
    into.timeLimitText = value;
    return true;
}

}  // namespace

const HostCliOption kKorhostOptions[] = {
    {"--plugin", "PATH", "the plug-in to load (default: the one beside korhost)", applyPlugin},
    {"--console", nullptr, "show script output as the scripting console does", applyConsole},
    {"--rollback", nullptr, "undo the scene changes of a run that fails (and leave them out of a recording)",
     applyRollback},
    {"--set", "KEY=INT", "set an integer application state (repeatable)", applySet},
    {"--set-text", "KEY=TEXT", "set a string application state (repeatable)", applySetText},
    {"--macros", "DIR", "the folder of the script error file", applyMacros},
    {"--startup", "DIR", "run the *.py files of DIR at the start, in name order (repeatable)", applyStartup},
    {"--no-startup", nullptr, "run no start-up folder's scripts", applyNoStartup},
    {"--python-env", nullptr, "let PYTHONPATH, PYTHONHOME and the other PYTHON* variables apply", applyPythonEnv},
    {"--timeout", "SECONDS", "interrupt a run that takes longer; exit status 124", applyTimeout},
};
const size_t kKorhostOptionCount = sizeof kKorhostOptions / sizeof kKorhostOptions[0];
