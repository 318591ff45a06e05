// native_path_windows.cpp - file names are UTF-16: the wide form is the path
// itself, and the narrow form is the path in the ANSI code page
// (WideCharToMultiByte without best fit), or its short name
// (GetShortPathNameW) where the code page lacks a character.
#include "platform/native_path.h"

#include <windows.h>

#include <string>

#include "platform/text_windows.h"

static_assert(sizeof(wchar_t) == sizeof(KorWChar), "the system's wide characters are UTF-16");

namespace {

// The narrow calls read their bytes in this code page. Where it is UTF-8 (a
// system setting since Windows 10) every name has its bytes, and the flags
// for the other pages are refused.
bool ansiIsUtf8() { return GetACP() == CP_UTF8; }

// `units` in the ANSI code page when each character has its own bytes there:
// the best-fit stand-ins (an 'a' for a full-width 'a') would name another file.
bool exactAnsi(const std::wstring& units, std::string* out) {
    out->clear();
    if (units.empty()) return true;
    const bool utf8 = ansiIsUtf8();
    const UINT page = utf8 ? CP_UTF8 : CP_ACP;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used = FALSE;
    const int count = static_cast<int>(units.size());
    const int size = WideCharToMultiByte(page, flags, units.data(), count, NULL, 0, NULL, utf8 ? NULL : &used);
    if (size <= 0 || used) return false;
    out->resize(static_cast<size_t>(size));
    used = FALSE;
    const int written =
        WideCharToMultiByte(page, flags, units.data(), count, &(*out)[0], size, NULL, utf8 ? NULL : &used);
    if (written != size || used) {
        out->clear();
        return false;
    }
    return true;
}

// `units` in the ANSI code page with '?' for what it lacks.
std::string replacedAnsi(const std::wstring& units) {
    std::string out;
    if (units.empty()) return out;
    const bool utf8 = ansiIsUtf8();
    const UINT page = utf8 ? CP_UTF8 : CP_ACP;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* stand = utf8 ? NULL : "?";
    const int count = static_cast<int>(units.size());
    const int size = WideCharToMultiByte(page, flags, units.data(), count, NULL, 0, stand, NULL);
    if (size <= 0) return out;
    out.resize(static_cast<size_t>(size));
    const int written = WideCharToMultiByte(page, flags, units.data(), count, &out[0], size, stand, NULL);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// The short name of an existing file or folder; where the volume keeps no
// short names the system answers the long one.
bool shortName(const std::wstring& path, std::wstring* out) {
    DWORD size = GetShortPathNameW(path.c_str(), NULL, 0);
    for (int attempt = 0; size > 0 && attempt < 3; ++attempt) {
        out->assign(size, L'\0');
        const DWORD got = GetShortPathNameW(path.c_str(), &(*out)[0], size);
        if (got > 0 && got < size) {
            out->resize(got);
            return true;
        }
        size = got;  // the name grew meanwhile: the size it needs now
    }
    return false;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The exact narrow form: the path itself, else the short name of its longest
// existing part followed by the rest.
bool exactNarrow(const std::wstring& path, std::string* out) {
    if (exactAnsi(path, out)) return true;
    for (size_t cut = path.size(); cut > 0;) {
        const std::wstring head = path.substr(0, cut);
        // A drive alone ("C:") names that drive's current folder, not its root.
        if (head.back() == L':' || (head.size() <= 2 && isSeparator(head[0]))) return false;
        std::wstring shortHead;
        if (shortName(head, &shortHead)) {
            std::string narrowHead, narrowRest;
            if (!exactAnsi(shortHead, &narrowHead) || !exactAnsi(path.substr(cut), &narrowRest)) return false;
            *out = narrowHead + narrowRest;
            return true;
        }
        const size_t separator = path.find_last_of(L"\\/", cut - 1);
        if (separator == std::wstring::npos || separator == 0) return false;
        cut = separator;
    }
    return false;
}

}  // namespace

bool platformFileNamesAreWide() { return true; }

std::u16string nativeWidePath(const KorWChar* path) { return path ? std::u16string(path) : std::u16string(); }

bool narrowNativeText(const std::string& utf8, std::string* out) { return exactAnsi(platformWideFromUtf8(utf8), out); }

std::string narrowNativePath(const KorWChar* path, bool* exact) {
    std::string out;
    bool named = true;
    if (path && *path) {
        const std::wstring wide(reinterpret_cast<const wchar_t*>(path));
        named = exactNarrow(wide, &out);
        if (!named) out = replacedAnsi(wide);
    }
    if (exact) *exact = named;
    return out;
}

// The runtime's own realpath there is its full path, which its path module
// gives as cheaply.
bool platformResolvedPath(const std::string&, std::string*) { return false; }

std::u16string platformTemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return std::u16string();
    std::u16string folder(reinterpret_cast<const char16_t*>(buffer), n);
    while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    return folder;
}
