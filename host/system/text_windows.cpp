// text_windows.cpp - conversions for the host's Windows calls.
#include "system/text_windows.h"

#include <cstdio>

#include "kor/korutf8.h"

// Carries text between UTF-8 and the UTF-16 of the Windows calls, replacing malformed input rather
// than failing, and words system error codes through the same conversion.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring systemWideFromUtf8(const std::string& text) {
    const std::u16string units = korUtf16Of(text.data(), text.size(), KorUtfPolicy::kReplace);
    return std::wstring(units.begin(), units.end());
}

std::string systemUtf8FromWide(const wchar_t* text, size_t length) {
    if (!text || length == 0) return std::string();
    return korUtf8Of(reinterpret_cast<const char16_t*>(text), length, KorUtfPolicy::kReplace);
}

std::string systemMessageText(DWORD code) {
    wchar_t buffer[512];
    // Inserts such as %1 stay as they are, since no arguments are passed to fill them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                   sizeof buffer / sizeof buffer[0], nullptr);
    // When the system has no text for the code, n is 0 and the string empty, which leads to the
    // fallback below: code 5 would give "error 5".
    std::string text = systemUtf8FromWide(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    if (text.empty()) {
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "error %lu", static_cast<unsigned long>(code));
        text = fallback;
    }
    return text;
}
