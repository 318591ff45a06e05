// msvc_host_text.h - a line of text built in place, for a program without a
// C runtime (no printf): texts, decimal and hexadecimal numbers, wide text.
#pragma once

#include <cstddef>
#include <cstdint>

// Assembles text in a fixed member buffer, with no heap or formatting library involved. The add
// methods break their argument into single characters and pass them to put, which does the bounds
// check and keeps the text terminated. Text beyond the capacity is dropped silently, so a long
// line is cut off. The add methods return the object, so that calls can be chained, and clear
// makes the buffer ready for the next line.
class HostText {
public:
    static constexpr size_t kCapacity = 2048;

    HostText& add(const char* text) {
        if (!text) return add("(null)");
        while (*text) put(*text++);
        return *this;
    }
    HostText& addBytes(const char* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) put(bytes[i]);
        return *this;
    }
    HostText& addInt(int64_t value) {
        if (value < 0) {
            put('-');
            // The subtraction is done unsigned because negating the smallest int64_t would
            // overflow; this way it gives 9223372036854775808.
            return addUnsigned(0 - static_cast<uint64_t>(value));
        }
        return addUnsigned(static_cast<uint64_t>(value));
    }
    HostText& addUnsigned(uint64_t value) {
        char digits[24];
        int n = 0;
        // The digits come out lowest first and are written backwards. Testing at the end makes 0
        // print one digit.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n) put(digits[--n]);
        return *this;
    }
    HostText& addHex(uint64_t value) {
        add("0x");
        char digits[20];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value);
        while (n) put(digits[--n]);
        return *this;
    }
    HostText& addPointer(const void* p) { return addHex(reinterpret_cast<uintptr_t>(p)); }
    /// Wide text: ASCII as it is, every other unit as \uXXXX.
    HostText& addUnits(const char16_t* units) {
        if (!units) return add("(null)");
        for (; *units; ++units) {
            if (*units >= 0x20 && *units < 0x7f) {
                put(static_cast<char>(*units));
            } else {
                add("\\u");
                for (int shift = 12; shift >= 0; shift -= 4) put("0123456789abcdef"[(*units >> shift) & 15]);
            }
        }
        return *this;
    }
    /// Bytes: printable ASCII as it is, the rest as \xXX (a line feed as \n).
    HostText& addEscaped(const char* text) {
        if (!text) return add("(null)");
        for (; *text; ++text) {
            unsigned char c = static_cast<unsigned char>(*text);
            if (c == '\n') {
                add("\\n");
            } else if (c >= 0x20 && c < 0x7f) {
                put(static_cast<char>(c));
            } else {
                add("\\x");
                put("0123456789abcdef"[c >> 4]);
                put("0123456789abcdef"[c & 15]);
            }
        }
        return *this;
    }

    const char* text() const { return text_; }
    size_t length() const { return length_; }
    void clear() {
        length_ = 0;
        text_[0] = 0;
    }

private:
    void put(char c) {
        // One byte stays reserved for the terminator, so at most 2047 characters fit.
        if (length_ + 1 < kCapacity) {
            text_[length_++] = c;
            text_[length_] = 0;
        }
    }

    char text_[kCapacity] = {};
    size_t length_ = 0;
};
