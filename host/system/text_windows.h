// text_windows.h - UTF-8 and UTF-16 at the edge of the host's Windows calls,
// on the runtime's one coder.
#pragma once

#include <windows.h>

#include <string>

/// The UTF-16 of UTF-8 text; malformed bytes become U+FFFD.
std::wstring systemWideFromUtf8(const std::string& text);
/// The UTF-8 of UTF-16 text; lone surrogates become U+FFFD.
std::string systemUtf8FromWide(const wchar_t* text, size_t length);
/// The system's text for an error code, on one line.
std::string systemMessageText(DWORD code);
