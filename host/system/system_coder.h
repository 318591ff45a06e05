// system_coder.h - the operating system's own converter between UTF-16LE
// and UTF-8: iconv on POSIX, WideCharToMultiByte and MultiByteToWideChar on
// Windows. The yardstick the benchmarks hold the runtime's own coder to.
#pragma once

#include <cstddef>

class PlatformSystemCoder {
public:
    enum class Direction { kUtf16ToUtf8, kUtf8ToUtf16 };

    explicit PlatformSystemCoder(Direction direction);
    ~PlatformSystemCoder();
    PlatformSystemCoder(const PlatformSystemCoder&) = delete;
    PlatformSystemCoder& operator=(const PlatformSystemCoder&) = delete;

    /// Whether the converter could be opened.
    bool ready() const;
    /// Converts the `inBytes` bytes at `in` (UTF-16LE units or UTF-8, as the
    /// direction says) into at most `outBytes` bytes at `out`, adding no
    /// terminator. The bytes written, or -1 when the text is malformed
    /// (a lone surrogate, a broken UTF-8 sequence) or does not fit.
    long long convert(const void* in, size_t inBytes, void* out, size_t outBytes);

    /// The system's name of the converter ("iconv", "WideCharToMultiByte"...).
    static const char* name(Direction direction);

private:
    [[maybe_unused]] Direction direction_;  // read by the Windows side only
    void* handle_ = nullptr;                // the iconv descriptor on POSIX
    bool ready_ = false;
};
