// library_windows.cpp - LoadLibraryW, GetModuleHandleW and GetProcAddress.
#include "kor/platform/library.h"

#include <windows.h>

#include "platform/text_windows.h"

void* platformLoadLibrary(const std::string& path, std::string* error) {
    // No error dialog for a missing or broken library: the caller reports it.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(platformWideFromUtf8(path).c_str());
    // Saved at once, because restoring the error mode may overwrite the last error.
    const DWORD code = GetLastError();
    // The mode belongs to the whole process, so it is put back whether or not the load succeeded.
    SetErrorMode(previous);
    if (!module) *error = platformSystemMessage(code);
    return reinterpret_cast<void*>(module);
}

void* platformLoadedLibrary(const std::string& name) {
    return reinterpret_cast<void*>(GetModuleHandleW(platformWideFromUtf8(name).c_str()));
}

void* platformLibrarySymbol(void* library, const char* name) {
    // The null of a failed load may be passed on and finds nothing.
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool platformUnloadLibrary(void* library, std::string* error) {
    // This drops one reference; the library stays mapped while other loads hold it.
    if (FreeLibrary(static_cast<HMODULE>(library))) return true;
    *error = platformSystemMessage(GetLastError());
    return false;
}

std::string platformPluginFileName(const std::string& stem) { return stem + ".dll"; }
