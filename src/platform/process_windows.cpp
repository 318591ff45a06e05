// process_windows.cpp - the process's executable, environment and folders on
// Windows: GetModuleFileNameW, the runtime's wide environment, GetTempPathW
// and the local application-data folder.
#include "platform/process.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "platform/text_windows.h"

// Asks the system and the runtime for wide text and hands it out as UTF-8, so names outside the
// ANSI code page survive. The executable's folder is cut from its path, and the cache folder
// builds on the environment lookup and falls back to the temp folder. Setting and unsetting write
// to the same runtime environment that the lookup reads.
std::string platformExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        // A full buffer means the path was cut off: n then equals the size, so 260 units grow to
        // 520 and the call is repeated.
        if (n < path.size()) return platformUtf8FromWide(path.data(), n);
        path.resize(path.size() * 2);
    }
}

std::string platformExecutableFolder() {
    const std::string exe = platformExecutablePath();
    const size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::string platformEnvironment(const char* name) {
    const wchar_t* value = _wgetenv(platformWideFromUtf8(name).c_str());
    return value ? platformUtf8FromWide(value, std::wcslen(value)) : "";
}

bool platformSetEnvironment(const char* name, const char* value, bool overwrite) {
    const std::wstring wideName = platformWideFromUtf8(name);
    // Keeping an existing value counts as success.
    if (!overwrite && _wgetenv(wideName.c_str())) return true;
    // As everywhere on Windows, an empty value removes the variable.
    return _wputenv_s(wideName.c_str(), platformWideFromUtf8(value).c_str()) == 0;
}

bool platformUnsetEnvironment(const char* name) {
    return _wputenv_s(platformWideFromUtf8(name).c_str(), L"") == 0;
}

std::string platformTempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // Above MAX_PATH, n is the size needed and the buffer holds no path.
    std::string temp = n > 0 && n <= MAX_PATH ? platformUtf8FromWide(buffer, n) : std::string();
    while (temp.size() > 3 && (temp.back() == '\\' || temp.back() == '/')) temp.pop_back();
    return temp.empty() ? "." : temp;
}

std::string platformUserCacheFolder() {
    const std::string local = platformEnvironment("LOCALAPPDATA");
    return local.empty() ? platformTempFolder() : local;
}

char platformPathSeparator() { return '\\'; }
