// korutf8_scalar.cpp - the reference conversions between UTF-16 and UTF-8.
//
// Both directions copy runs of ASCII several at a time (the common case of
// names, keys and source text) and then unit by unit to the run's end, and
// handle the two- and three-byte forms inline. Only four-byte forms, lone
// surrogates and ill-formed input take the general step.
#include "platform/korutf8_scalar.h"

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

size_t korScalarUtf16ToUtf8(const char16_t* units, size_t count, char* out, KorUtfPolicy policy) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    const char16_t* p = units;
    const char16_t* const end = units + count;
    while (p < end) {
        uint32_t u = *p;
        if (u < 0x80) {
            // A run of ASCII: four units at a time while they last, then unit
            // by unit to its end.
            while (end - p >= 4) {
                uint64_t four;
                std::memcpy(&four, p, sizeof four);
                if (four & kHighBits4Units) break;
                o[0] = static_cast<unsigned char>(p[0]);
                o[1] = static_cast<unsigned char>(p[1]);
                o[2] = static_cast<unsigned char>(p[2]);
                o[3] = static_cast<unsigned char>(p[3]);
                o += 4;
                p += 4;
            }
            while (p < end && *p < 0x80) *o++ = static_cast<unsigned char>(*p++);
            continue;
        }
        if (u < 0x800) {
            o[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            o += 2;
            ++p;
            continue;
        }
        if (!korIsSurrogate(u)) {
            o[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
            o[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            o += 3;
            ++p;
            continue;
        }
        ++p;
        if (korIsHighSurrogate(u) && p < end && korIsLowSurrogate(*p)) {
            u = korJoinSurrogates(u, *p++);
        } else if (policy == KorUtfPolicy::kStrict) {
            return kKorUtfFailed;
        } else if (policy == KorUtfPolicy::kReplace) {
            u = kKorReplacementCharacter;
        }
        o += korPutUtf8(u, reinterpret_cast<char*>(o));
    }
    return static_cast<size_t>(reinterpret_cast<char*>(o) - out);
}

size_t korScalarUtf8ToUtf16(const char* bytes, size_t count, char16_t* out, KorUtfPolicy policy) {
    char16_t* o = out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + count;
    const bool surrogateUnits = policy == KorUtfPolicy::kLenient;
    auto continuation = [](uint32_t c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        const uint32_t lead = *p;
        if (lead < 0x80) {
            // A run of ASCII: eight bytes at a time while they last, then
            // byte by byte to its end.
            while (end - p >= 8) {
                uint64_t eight;
                std::memcpy(&eight, p, sizeof eight);
                if (eight & kHighBits8) break;
                for (int k = 0; k < 8; ++k) o[k] = p[k];
                o += 8;
                p += 8;
            }
            while (p < end && *p < 0x80) *o++ = *p++;
            continue;
        }
        // The well-formed two- and three-byte forms inline; four-byte forms
        // and ill-formed input take one step of the general decoder.
        if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && continuation(p[1])) {
            *o++ = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
            continue;
        }
        if ((lead & 0xF0) == 0xE0 && end - p >= 3 && continuation(p[1]) && continuation(p[2])) {
            const uint32_t value = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (value >= 0x800 && (surrogateUnits || !korIsSurrogate(value))) {
                *o++ = static_cast<char16_t>(value);
                p += 3;
                continue;
            }
        }
        ByteRange source{p, end};
        const int32_t c = korNextUtf8(source, surrogateUnits);
        p = source.p;
        if (c == kKorUtf8IllFormed) {
            if (policy != KorUtfPolicy::kReplace) return kKorUtfFailed;
            *o++ = static_cast<char16_t>(kKorReplacementCharacter);
            continue;
        }
        o += korPutUtf16(static_cast<uint32_t>(c), o);
    }
    return static_cast<size_t>(o - out);
}
