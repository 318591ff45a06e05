// text_windows.h - UTF-8 and UTF-16 at the edge of the Windows calls.
#pragma once

#include <windows.h>

#include <string>

/// The UTF-16 of UTF-8 text; malformed bytes become U+FFFD.
std::wstring platformWideFromUtf8(const std::string& text);
/// The UTF-8 of UTF-16 text; lone surrogates become U+FFFD.
std::string platformUtf8FromWide(const wchar_t* text, size_t length);
/// The system's text for an error code, on one line.
std::string platformSystemMessage(DWORD code);
