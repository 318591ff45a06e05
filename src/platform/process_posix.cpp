// process_posix.cpp - the process's executable, environment and folders on
// a POSIX system: /proc/self/exe, $TMPDIR, the XDG cache folder.
#include "platform/process.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string platformExecutablePath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

// An unreadable link gives an empty path, which has no parent, so the answer falls back to the
// current folder ".".
std::string platformExecutableFolder() {
    const std::filesystem::path exe = platformExecutablePath();
    return exe.has_parent_path() ? exe.parent_path().string() : ".";
}

std::string platformEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// With `overwrite` false, setenv leaves an existing value alone and still reports success, so true
// does not mean that `value` is now in place.
bool platformSetEnvironment(const char* name, const char* value, bool overwrite) {
    return setenv(name, value, overwrite ? 1 : 0) == 0;
}

bool platformUnsetEnvironment(const char* name) { return unsetenv(name) == 0; }

std::string platformTempFolder() {
    const std::string temp = platformEnvironment("TMPDIR");
    return temp.empty() ? "/tmp" : temp;
}

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; without a
// home folder, under the temp folder.
std::string platformUserCacheFolder() {
    const std::string xdg = platformEnvironment("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = platformEnvironment("HOME");
    if (!home.empty()) return home + "/.cache";
    return platformTempFolder() + "/.cache";
}

char platformPathSeparator() { return '/'; }
