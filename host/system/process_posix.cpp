// process_posix.cpp - the process's executable, environment and folders on
// a POSIX system: /proc/self/exe, $TMPDIR, the XDG cache folder.
#include "system/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

extern char** environ;

std::string platformExecutablePath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

std::string platformExecutableFolder() {
    const std::filesystem::path exe = platformExecutablePath();
    return exe.has_parent_path() ? exe.parent_path().string() : ".";
}

std::string platformEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool platformSetEnvironment(const char* name, const char* value, bool overwrite) {
    return setenv(name, value, overwrite ? 1 : 0) == 0;
}

bool platformUnsetEnvironment(const char* name) { return unsetenv(name) == 0; }

std::string platformTempFolder() {
    const std::string temp = platformEnvironment("TMPDIR");
    return temp.empty() ? "/tmp" : temp;
}

// As the XDG rules say: a relative path in the variable is ignored.
std::string platformUserCacheFolder() {
    const std::string xdg = platformEnvironment("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = platformEnvironment("HOME");
    if (!home.empty() && home[0] == '/') return home + "/.cache";
    return "";
}

std::string platformUserConfigFolder() {
    const std::string xdg = platformEnvironment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = platformEnvironment("HOME");
    if (!home.empty() && home[0] == '/') return home + "/.config";
    return "";
}

std::string platformUserDataFolder() {
    const std::string xdg = platformEnvironment("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = platformEnvironment("HOME");
    if (!home.empty() && home[0] == '/') return home + "/.local/share";
    return "";
}

std::string platformUserRuntimeFolder() {
    const std::string runtime = platformEnvironment("XDG_RUNTIME_DIR");
    return !runtime.empty() && runtime[0] == '/' ? runtime : "";
}

char platformPathSeparator() { return '/'; }

long platformThreadCount() {
    long count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return error ? -1 : count;
}

size_t platformHeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long platformResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long platformPeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool platformResetPeakResident() {
    // Linux: 5 written to clear_refs resets the peak (VmHWM) to the resident size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

std::vector<std::string> platformArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

int platformRunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                       const std::string& outPath, const std::string& errPath, const std::string& inPath) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    bool ok = true;
    if (!folder.empty()) ok = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;
    // Relative output paths are taken from this process's folder, before
    // the child changes its own.
    const auto absolute = [](const std::string& path) {
        std::error_code ignored;
        return std::filesystem::absolute(path, ignored).string();
    };
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    std::string in, out, err;
    if (ok && !inPath.empty()) {
        in = absolute(inPath);
        ok = posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0) == 0;
    }
    if (ok && !outPath.empty()) {
        out = absolute(outPath);
        ok = posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), flags, 0644) == 0;
    }
    if (ok && !errPath.empty()) {
        if (errPath == outPath) {
            ok = posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
        } else {
            err = absolute(errPath);
            ok = posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), flags, 0644) == 0;
        }
    }
    pid_t child = -1;
    if (ok) ok = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) return -1;
    // The host's one wait that a signal may interrupt: waited for again.
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited == -1 && errno == EINTR);
    if (waited == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
