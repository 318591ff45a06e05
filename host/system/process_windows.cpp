// process_windows.cpp - the process's executable, environment and folders on
// Windows: GetModuleFileNameW, the runtime's wide environment, GetTempPathW
// and the local application-data folder.
#include "system/process.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <psapi.h>

#include <malloc.h>

#include <cstdlib>
#include <cwchar>

#include "system/text_windows.h"

std::string platformExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        if (n < path.size()) return systemUtf8FromWide(path.data(), n);
        path.resize(path.size() * 2);
    }
}

std::string platformExecutableFolder() {
    const std::string exe = platformExecutablePath();
    const size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::string platformEnvironment(const char* name) {
    const wchar_t* value = _wgetenv(systemWideFromUtf8(name).c_str());
    return value ? systemUtf8FromWide(value, std::wcslen(value)) : "";
}

bool platformSetEnvironment(const char* name, const char* value, bool overwrite) {
    const std::wstring wideName = systemWideFromUtf8(name);
    if (!overwrite && _wgetenv(wideName.c_str())) return true;
    // As everywhere on Windows, an empty value removes the variable.
    return _wputenv_s(wideName.c_str(), systemWideFromUtf8(value).c_str()) == 0;
}

bool platformUnsetEnvironment(const char* name) { return _wputenv_s(systemWideFromUtf8(name).c_str(), L"") == 0; }

std::string platformTempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::string temp = n > 0 && n <= MAX_PATH ? systemUtf8FromWide(buffer, n) : std::string();
    while (temp.size() > 3 && (temp.back() == '\\' || temp.back() == '/')) temp.pop_back();
    return temp.empty() ? "." : temp;
}

namespace {

// "X:\..." or "\\server\share...": a path no current folder or drive
// changes.
bool isAbsolute(const std::string& path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

// The path with the Windows separator only (the file system reads '/' as
// one too).
std::string withBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace

std::string platformUserCacheFolder() {
    std::string local = withBackslashes(platformEnvironment("LOCALAPPDATA"));
    while (local.size() > 3 && local.back() == '\\') local.pop_back();
    return isAbsolute(local) ? local : "";
}

std::string platformUserDataFolder() {
    std::string roaming = withBackslashes(platformEnvironment("APPDATA"));
    while (roaming.size() > 3 && roaming.back() == '\\') roaming.pop_back();
    return isAbsolute(roaming) ? roaming : "";
}

// Windows keeps an application's settings in the roaming profile too.
std::string platformUserConfigFolder() { return platformUserDataFolder(); }

std::string platformUserRuntimeFolder() { return ""; }

char platformPathSeparator() { return '\\'; }

long platformThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    CloseHandle(snapshot);
    return count;
}

size_t platformHeapBytesInUse() {
    size_t total = 0;
    _HEAPINFO entry;
    entry._pentry = nullptr;
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) total += entry._size;
    return total;
}

long platformResidentKiB() {
    PROCESS_MEMORY_COUNTERS counters;
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.WorkingSetSize / 1024);
}

long platformPeakResidentKiB() {
    PROCESS_MEMORY_COUNTERS counters;
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

// The peak working set cannot be set back.
bool platformResetPeakResident() { return false; }

std::vector<std::string> platformArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(systemUtf8FromWide(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
}

namespace {

// One argument as CommandLineToArgvW and the runtime's start-up read it back:
// quoted, with a quote escaped by a backslash and the backslashes before a
// quote (or before the closing quote) doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

HANDLE openOutput(const std::string& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(systemWideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE openInput(const std::string& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(systemWideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// CreateProcessW, tried again a few times when it fails for another reason
// than a program that is not there or cannot run: under Wine on a loaded
// machine the start of a child now and then fails for want of the server's
// answer, and the program would have run a moment later.
bool startProcess(const std::wstring& application, std::wstring& line, const wchar_t* folder, STARTUPINFOW& startup,
                  PROCESS_INFORMATION& process) {
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, folder, &startup,
                           &process))
            return true;
        const DWORD error = GetLastError();
        const bool final = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                           error == ERROR_BAD_EXE_FORMAT || error == ERROR_ACCESS_DENIED || error == ERROR_DIRECTORY ||
                           error == ERROR_INVALID_PARAMETER;
        if (final || attempt == 5) return false;
        Sleep(static_cast<DWORD>(50 * attempt));
    }
}

}  // namespace

int platformRunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                       const std::string& outPath, const std::string& errPath, const std::string& inPath) {
    const std::wstring application = systemWideFromUtf8(program);
    std::wstring line;
    appendQuoted(line, application);
    for (const std::string& argument : arguments) {
        line += L' ';
        appendQuoted(line, systemWideFromUtf8(argument));
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE, err = INVALID_HANDLE_VALUE;
    bool ok = true;
    if (!inPath.empty()) {
        in = openInput(inPath);
        ok = in != INVALID_HANDLE_VALUE;
        startup.hStdInput = in;
    }
    if (ok && !outPath.empty()) {
        out = openOutput(outPath);
        ok = out != INVALID_HANDLE_VALUE;
        startup.hStdOutput = out;
    }
    if (ok && !errPath.empty()) {
        if (errPath == outPath) {
            startup.hStdError = out;
        } else {
            err = openOutput(errPath);
            ok = err != INVALID_HANDLE_VALUE;
            startup.hStdError = err;
        }
    }
    PROCESS_INFORMATION process = {};
    const std::wstring wideFolder = systemWideFromUtf8(folder);
    if (ok) ok = startProcess(application, line, folder.empty() ? nullptr : wideFolder.c_str(), startup, process);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (!ok) return -1;
    DWORD code = 0;
    const bool ended =
        WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // As the POSIX side reports it: the low byte of the code.
    return ended ? static_cast<int>(code & 0xFF) : -1;
}
