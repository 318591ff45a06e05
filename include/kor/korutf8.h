// korutf8.h - one code point to and from UTF-8, for text that crosses the
// system's edge: native paths, text files, and what the host prints.
#pragma once

#include <cstdint>
#include <string>

/// Appends `codePoint` (at most U+10FFFF) in its shortest UTF-8 form.
inline void korAppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

/// The next code point of `source`, which offers `int peek()` (the next byte,
/// or -1 at the end) and `void skip()`; -1 at the end. A malformed sequence
/// gives U+FFFD: its longest valid start is consumed, the offending byte is
/// left for the next call. Overlong forms, surrogates and values above
/// U+10FFFF are malformed.
template <typename Source>
int32_t korDecodeUtf8(Source& source) {
    const int lead = source.peek();
    if (lead < 0) return -1;
    source.skip();
    if (lead < 0x80) return lead;
    int k;
    uint32_t value;
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        k = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        k = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        k = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0xFFFD;
    }
    for (int j = 0; j < k; ++j) {
        const int c = source.peek();
        if (c < low || c > high) return 0xFFFD;
        source.skip();
        value = (value << 6) | (static_cast<uint32_t>(c) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return static_cast<int32_t>(value);
}
