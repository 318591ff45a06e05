// system_coder_windows.cpp - WideCharToMultiByte and MultiByteToWideChar
// with the UTF-8 code page, refusing malformed text as iconv does.
#include "system/system_coder.h"

#include <windows.h>

#include <climits>

// Converts each text with one system call picked by the direction; nothing is opened or kept
// between calls, so the object is ready from the start.
PlatformSystemCoder::PlatformSystemCoder(Direction direction) : direction_(direction), ready_(true) {}

PlatformSystemCoder::~PlatformSystemCoder() = default;

bool PlatformSystemCoder::ready() const { return ready_; }

long long PlatformSystemCoder::convert(const void* in, size_t inBytes, void* out, size_t outBytes) {
    // Both system calls treat a zero input length as an error, so empty text is answered before
    // them.
    if (inBytes == 0) return 0;
    if (direction_ == Direction::kUtf16ToUtf8) {
        // Half a UTF-16 unit cannot be converted, and the calls take int lengths, which the casts
        // below would otherwise cut.
        if (inBytes % 2 != 0 || inBytes / 2 > INT_MAX || outBytes > INT_MAX) return -1;
        const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, static_cast<const wchar_t*>(in),
                                          static_cast<int>(inBytes / 2), static_cast<char*>(out),
                                          static_cast<int>(outBytes), nullptr, nullptr);
        return n > 0 ? n : -1;
    }
    if (inBytes > INT_MAX || outBytes / 2 > INT_MAX) return -1;
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, static_cast<const char*>(in), static_cast<int>(inBytes),
                            static_cast<wchar_t*>(out), static_cast<int>(outBytes / 2));
    // The call counts units, the caller bytes: 3 units written are 6 bytes.
    return n > 0 ? static_cast<long long>(n) * 2 : -1;
}

const char* PlatformSystemCoder::name(Direction direction) {
    return direction == Direction::kUtf16ToUtf8 ? "WideCharToMultiByte" : "MultiByteToWideChar";
}
