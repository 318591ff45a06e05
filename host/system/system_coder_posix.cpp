// system_coder_posix.cpp - the C library's iconv between UTF-16LE and UTF-8.
#include "system/system_coder.h"

#include <iconv.h>

// Holds one iconv descriptor from construction to destruction and converts each text whole through
// it; when the descriptor cannot be opened, the object stays unready and conversions answer -1.
PlatformSystemCoder::PlatformSystemCoder(Direction direction) : direction_(direction) {
    const iconv_t cd =
        direction == Direction::kUtf16ToUtf8 ? iconv_open("UTF-8", "UTF-16LE") : iconv_open("UTF-16LE", "UTF-8");
    ready_ = cd != reinterpret_cast<iconv_t>(-1);
    if (ready_) handle_ = cd;
}

PlatformSystemCoder::~PlatformSystemCoder() {
    if (ready_) iconv_close(static_cast<iconv_t>(handle_));
}

bool PlatformSystemCoder::ready() const { return ready_; }

long long PlatformSystemCoder::convert(const void* in, size_t inBytes, void* out, size_t outBytes) {
    if (!ready_) return -1;
    const iconv_t cd = static_cast<iconv_t>(handle_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for each text
    char* from = static_cast<char*>(const_cast<void*>(in));
    char* to = static_cast<char*>(out);
    size_t fromLeft = inBytes;
    size_t toLeft = outBytes;
    // Malformed input, a sequence cut off at the end and a full output all come back as -1 here,
    // though part of the output may already be written.
    if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1)) return -1;
    // iconv lowers toLeft as it writes: room for 10 bytes with 7 left means 3 written.
    return static_cast<long long>(outBytes - toLeft);
}

const char* PlatformSystemCoder::name(Direction) { return "iconv"; }
