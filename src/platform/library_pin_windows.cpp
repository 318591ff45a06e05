// library_pin_windows.cpp - the library of an address, and pinning it, with
// GetModuleHandleExW.
#include "platform/library_pin.h"

#include <windows.h>

#include "platform/text_windows.h"

bool platformPinLibraryOf(const void* address) {
    HMODULE module = nullptr;
    // With FROM_ADDRESS the name parameter is read as an address inside the module, hence the
    // cast.
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              static_cast<LPCWSTR>(address), &module) != 0;
}

std::string platformLibraryPathOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return std::string();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        if (n < path.size()) return platformUtf8FromWide(path.data(), n);
        path.resize(path.size() * 2);
    }
}

bool platformLibraryOfIs(const void* address, const std::string& path) {
    const std::wstring loaded = platformWideFromUtf8(platformLibraryPathOf(address));
    const std::wstring named = platformWideFromUtf8(path);
    if (loaded.empty() || named.empty()) return false;
    wchar_t full[32768];
    const DWORD n = GetFullPathNameW(named.c_str(), 32768, full, nullptr);
    if (n == 0 || n >= 32768) return false;
    return CompareStringOrdinal(loaded.c_str(), static_cast<int>(loaded.size()), full, static_cast<int>(n), TRUE) ==
           CSTR_EQUAL;
}
