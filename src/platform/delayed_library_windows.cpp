// delayed_library_windows.cpp - the module's delay-load imports, bound by
// hand: the file beside the module is loaded by its full path and every
// slot of the import table (the data ones included, which the loader's
// first-use thunks cannot serve) gets its address before any is used.
#include "platform/delayed_library.h"

#include <windows.h>

#include <delayimp.h>

#include <algorithm>
#include <vector>

#include "platform/text_windows.h"

namespace {

// Serialises binding; the module bound stays loaded to the process's end.
SRWLOCK gBinding = SRWLOCK_INIT;
HMODULE gBound = nullptr;

HMODULE moduleOfThisCode() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleOfThisCode), &module);
    return module;
}

std::wstring pathOf(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

std::string utf8(const std::wstring& text) { return platformUtf8FromWide(text.data(), text.size()); }

bool sameFile(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", n);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : utf8(message);
}

const BYTE* imageBase(HMODULE module) { return reinterpret_cast<const BYTE*>(module); }

const IMAGE_NT_HEADERS* headersOf(HMODULE module) {
    const BYTE* base = imageBase(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// Whether `d` is a descriptor of `name`: relative addresses inside the image
// and the name they lead to.
bool describes(const BYTE* base, DWORD imageSize, const IMAGE_DELAYLOAD_DESCRIPTOR& d, const char* name) {
    const size_t length = lstrlenA(name);
    if (d.Attributes.AllAttributes != 1) return false;
    for (DWORD rva : {d.DllNameRVA, d.ModuleHandleRVA, d.ImportAddressTableRVA, d.ImportNameTableRVA})
        if (rva == 0 || rva >= imageSize) return false;
    if (d.DllNameRVA + length >= imageSize) return false;
    const char* named = reinterpret_cast<const char*>(base + d.DllNameRVA);
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, named, static_cast<int>(length), name,
                          static_cast<int>(length)) == CSTR_EQUAL &&
           named[length] == '\0';
}

// The delay-load descriptor of `name` in `module`, or null. Microsoft's
// linker and lld list the descriptors in the image's directory; GNU ld
// leaves that entry empty, and then they are found among the image's data,
// where the import library put them.
const IMAGE_DELAYLOAD_DESCRIPTOR* descriptorOf(HMODULE module, const char* name) {
    const BYTE* base = imageBase(module);
    const IMAGE_NT_HEADERS* nt = headersOf(module);
    const DWORD imageSize = nt->OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (entry.VirtualAddress != 0) {
        for (auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + entry.VirtualAddress);
             d->DllNameRVA != 0; ++d) {
            if (describes(base, imageSize, *d, name)) return d;
        }
        return nullptr;
    }
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (!(section->Characteristics & IMAGE_SCN_CNT_INITIALIZED_DATA)) continue;
        const DWORD size = std::min(section->Misc.VirtualSize, section->SizeOfRawData);
        const DWORD step = sizeof(DWORD);
        for (DWORD at = 0; at + sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) <= size; at += step) {
            const auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + section->VirtualAddress + at);
            if (describes(base, imageSize, *d, name)) return d;
        }
    }
    return nullptr;
}

// Fills the descriptor's slots from `library`; false with `missing` named
// when the library lacks one (and then no slot is written).
bool fillSlots(HMODULE self, const IMAGE_DELAYLOAD_DESCRIPTOR& d, HMODULE library, std::string* missing) {
    const BYTE* base = imageBase(self);
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d.ImportNameTableRVA);
    auto* slots = reinterpret_cast<FARPROC*>(const_cast<BYTE*>(base) + d.ImportAddressTableRVA);
    std::vector<FARPROC> found;
    for (const IMAGE_THUNK_DATA* n = names; n->u1.AddressOfData != 0; ++n) {
        FARPROC address;
        if (IMAGE_SNAP_BY_ORDINAL(n->u1.Ordinal)) {
            address = GetProcAddress(library, MAKEINTRESOURCEA(IMAGE_ORDINAL(n->u1.Ordinal)));
            if (!address) *missing = "#" + std::to_string(IMAGE_ORDINAL(n->u1.Ordinal));
        } else {
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + n->u1.AddressOfData);
            const char* symbol = reinterpret_cast<const char*>(byName->Name);
            address = GetProcAddress(library, symbol);
            if (!address) *missing = symbol;
        }
        if (!address) return false;
        found.push_back(address);
    }
    const SIZE_T bytes = found.size() * sizeof(FARPROC);
    DWORD before = 0;
    if (bytes && !VirtualProtect(slots, bytes, PAGE_READWRITE, &before)) {
        *missing = "(its import table cannot be written: " + systemMessage(GetLastError()) + ")";
        return false;
    }
    for (size_t i = 0; i < found.size(); ++i) slots[i] = found[i];
    if (bytes) VirtualProtect(slots, bytes, before, &before);
    *reinterpret_cast<HMODULE*>(const_cast<BYTE*>(base) + d.ModuleHandleRVA) = library;
    return true;
}

PlatformDelayedResult bind(const char* name) {
    PlatformDelayedResult result;
    const HMODULE self = moduleOfThisCode();
    const IMAGE_DELAYLOAD_DESCRIPTOR* d = self ? descriptorOf(self, name) : nullptr;
    if (!d) return result;
    if (gBound) {
        result.binding = PlatformDelayedBinding::kBound;
        result.path = utf8(pathOf(gBound));
        return result;
    }
    const std::wstring selfPath = pathOf(self);
    const size_t slash = selfPath.find_last_of(L"\\/");
    const std::wstring own =
        selfPath.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + platformWideFromUtf8(name);
    const bool ownExists = GetFileAttributesW(own.c_str()) != INVALID_FILE_ATTRIBUTES;
    const HMODULE loaded = GetModuleHandleW(platformWideFromUtf8(name).c_str());
    if (loaded && ownExists && !sameFile(pathOf(loaded), own)) {
        result.binding = PlatformDelayedBinding::kAnotherIsLoaded;
        result.path = utf8(pathOf(loaded));
        return result;
    }
    if (!loaded && !ownExists) {
        result.binding = PlatformDelayedBinding::kMissing;
        result.path = utf8(own);
        return result;
    }
    HMODULE library = loaded;
    if (!library) {
        // Its own imports are found from its folder first, as for a program
        // that lies beside it.
        library = LoadLibraryExW(own.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!library) {
            result.binding = PlatformDelayedBinding::kFailed;
            result.path = utf8(own);
            result.why = systemMessage(GetLastError());
            return result;
        }
    } else {
        // A reference of this module's own, never given back.
        HMODULE again = nullptr;
        GetModuleHandleExW(0, pathOf(loaded).c_str(), &again);
    }
    std::string missing;
    if (!fillSlots(self, *d, library, &missing)) {
        result.binding = PlatformDelayedBinding::kFailed;
        result.path = utf8(pathOf(library));
        result.why = "it lacks " + missing;
        FreeLibrary(library);
        return result;
    }
    gBound = library;
    result.binding = PlatformDelayedBinding::kBound;
    result.path = utf8(pathOf(library));
    return result;
}

}  // namespace

PlatformDelayedResult platformBindDelayedLibrary(const char* name) {
    AcquireSRWLockExclusive(&gBinding);
    PlatformDelayedResult result = bind(name);
    ReleaseSRWLockExclusive(&gBinding);
    return result;
}

// The first-use thunks of the delay-load imports end here. The module binds
// its imports before it uses them, so a call arriving here is one made
// before that: it is bound the same way, or, when that is refused, the call
// fails as a missing module does (the exception Microsoft's helper raises).
extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC* slot) {
    const BYTE* base = imageBase(moduleOfThisCode());
    const char* name = reinterpret_cast<const char*>(base + descriptor->rvaDLLName);
    const PlatformDelayedResult result = platformBindDelayedLibrary(name);
    if (result.binding == PlatformDelayedBinding::kBound) return *slot;
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 0, nullptr);
    return nullptr;
}
