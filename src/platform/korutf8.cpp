// korutf8.cpp - the buffer conversions between UTF-16 and UTF-8.
//
// Both directions copy runs of ASCII several at a time, the common case of
// names, keys and source text, and fall back to one character at a time for
// everything else.
#include "kor/korutf8.h"

#include <cstring>

namespace {

// Bytes of a buffer for korNextUtf8.
struct ByteRange {
    const unsigned char* p;
    const unsigned char* end;
    int peek() const { return p < end ? *p : -1; }
    void skip() { ++p; }
};

constexpr uint64_t kHighBits8 = 0x8080808080808080ull;
constexpr uint64_t kHighBits4Units = 0xFF80FF80FF80FF80ull;

}  // namespace

size_t korUtf16ToUtf8(const char16_t* units, size_t count, char* out, KorUtfPolicy policy) {
    char* const start = out;
    size_t i = 0;
    while (i < count) {
        // Four ASCII units at a time.
        while (i + 4 <= count) {
            uint64_t four;
            std::memcpy(&four, units + i, sizeof four);
            if (four & kHighBits4Units) break;
            out[0] = static_cast<char>(units[i]);
            out[1] = static_cast<char>(units[i + 1]);
            out[2] = static_cast<char>(units[i + 2]);
            out[3] = static_cast<char>(units[i + 3]);
            out += 4;
            i += 4;
        }
        if (i >= count) break;
        uint32_t u = units[i++];
        if (u < 0x80) {
            *out++ = static_cast<char>(u);
            continue;
        }
        if (korIsSurrogate(u)) {
            if (korIsHighSurrogate(u) && i < count && korIsLowSurrogate(units[i])) {
                u = korJoinSurrogates(u, units[i++]);
            } else if (policy == KorUtfPolicy::kStrict) {
                return kKorUtfFailed;
            } else if (policy == KorUtfPolicy::kReplace) {
                u = kKorReplacementCharacter;
            }
        }
        out += korPutUtf8(u, out);
    }
    return static_cast<size_t>(out - start);
}

size_t korUtf8ToUtf16(const char* bytes, size_t count, char16_t* out, KorUtfPolicy policy) {
    char16_t* const start = out;
    ByteRange source{reinterpret_cast<const unsigned char*>(bytes),
                     reinterpret_cast<const unsigned char*>(bytes) + count};
    const bool surrogateUnits = policy == KorUtfPolicy::kLenient;
    for (;;) {
        // Eight ASCII bytes at a time.
        while (source.end - source.p >= 8) {
            uint64_t eight;
            std::memcpy(&eight, source.p, sizeof eight);
            if (eight & kHighBits8) break;
            for (int k = 0; k < 8; ++k) out[k] = source.p[k];
            out += 8;
            source.p += 8;
        }
        if (source.p < source.end && *source.p < 0x80) {
            *out++ = *source.p++;
            continue;
        }
        const int32_t c = korNextUtf8(source, surrogateUnits);
        if (c == -1) break;
        if (c == kKorUtf8IllFormed) {
            if (policy != KorUtfPolicy::kReplace) return kKorUtfFailed;
            *out++ = static_cast<char16_t>(kKorReplacementCharacter);
            continue;
        }
        out += korPutUtf16(static_cast<uint32_t>(c), out);
    }
    return static_cast<size_t>(out - start);
}

std::string korUtf8Of(const char16_t* units, size_t count, KorUtfPolicy policy, bool* ok) {
    std::string out(korUtf8Capacity(count), '\0');
    const size_t n = korUtf16ToUtf8(units, count, out.data(), policy);
    if (ok) *ok = n != kKorUtfFailed;
    out.resize(n == kKorUtfFailed ? 0 : n);
    return out;
}

std::u16string korUtf16Of(const char* bytes, size_t count, KorUtfPolicy policy, bool* ok) {
    std::u16string out(count, u'\0');
    const size_t n = korUtf8ToUtf16(bytes, count, out.data(), policy);
    if (ok) *ok = n != kKorUtfFailed;
    out.resize(n == kKorUtfFailed ? 0 : n);
    return out;
}
