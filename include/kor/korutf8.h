// korutf8.h - the one coder between UTF-16 units and UTF-8 bytes.
//
// Every place where wide text becomes UTF-8 (for Python, a file name, a file
// or the host) and every place where UTF-8 becomes wide text goes through
// here. Surrogate pairs always become one four-byte character and four-byte
// characters always become a pair; what happens to input that is not
// well-formed is the caller's choice of policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// What a conversion does with input that is not well-formed.
enum class KorUtfPolicy {
    /// Any ill-formed input fails the whole conversion: overlong forms,
    /// truncated sequences, stray continuation bytes, values above U+10FFFF,
    /// surrogates in either form.
    kStrict,
    /// As strict, except that a surrogate unit stands for itself: a lone
    /// surrogate is written in its three-byte form, and that form reads back
    /// as the unit, so that any unit sequence survives the round trip.
    kLenient,
    /// Each ill-formed piece becomes U+FFFD and the conversion goes on. A
    /// piece is the longest start of a valid sequence, or one byte.
    kReplace,
};

constexpr uint32_t kKorReplacementCharacter = 0xFFFD;
/// The answer of a buffer conversion that failed under a strict or lenient policy.
constexpr size_t kKorUtfFailed = static_cast<size_t>(-1);

inline bool korIsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool korIsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
inline bool korIsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

/// The code point of a high and a low surrogate.
inline uint32_t korJoinSurrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

/// Writes `codePoint` (at most U+10FFFF) as one unit, or as a surrogate pair
/// above U+FFFF; returns the number of units.
inline int korPutUtf16(uint32_t codePoint, char16_t* out) {
    if (codePoint < 0x10000) {
        out[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    codePoint -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    return 2;
}

/// Writes `codePoint` (at most U+10FFFF; a surrogate value is written in its
/// three-byte form) in its shortest UTF-8 form; returns the number of bytes.
inline int korPutUtf8(uint32_t codePoint, char* out) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (codePoint < 0x80) {
        o[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 4;
}

inline void korAppendUtf8(std::string& out, uint32_t codePoint) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(korPutUtf8(codePoint, bytes)));
}

/// The answer of korNextUtf8 for an ill-formed piece, which it has consumed.
constexpr int32_t kKorUtf8IllFormed = -2;

/// The next code point of `source`, which offers `int peek()` (the next byte,
/// or -1 at the end) and `void skip()`: -1 at the end, kKorUtf8IllFormed for
/// an ill-formed piece (its longest valid start is consumed; the byte that
/// breaks it is left for the next call). With `surrogateUnits` the
/// three-byte form of a surrogate is taken as that unit.
template <typename Source>
int32_t korNextUtf8(Source& source, bool surrogateUnits) {
    const int lead = source.peek();
    if (lead < 0) return -1;
    source.skip();
    if (lead < 0x80) return lead;
    int follow;
    uint32_t value;
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;                      // overlong below U+0800
        if (lead == 0xED && !surrogateUnits) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return kKorUtf8IllFormed;
    }
    for (int j = 0; j < follow; ++j) {
        const int c = source.peek();
        if (c < low || c > high) return kKorUtf8IllFormed;
        source.skip();
        value = (value << 6) | (static_cast<uint32_t>(c) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return static_cast<int32_t>(value);
}

/// The most bytes `units` units can take in UTF-8.
constexpr size_t korUtf8Capacity(size_t units) { return units * 3; }

/// The bytes korUtf16ToUtf8 writes for `count` units under the lenient and
/// replacing policies (a lone surrogate takes three bytes under both).
size_t korUtf8Length(const char16_t* units, size_t count);

/// Encodes `count` units into `out`, which has room for
/// korUtf8Capacity(count) bytes, and writes no terminator. A lone surrogate
/// fails a strict conversion, keeps its three-byte form under the lenient
/// policy and becomes U+FFFD under the replacing one. Returns the bytes
/// written, or kKorUtfFailed.
size_t korUtf16ToUtf8(const char16_t* units, size_t count, char* out, KorUtfPolicy policy);

/// Decodes `count` bytes into `out`, which has room for `count` units, and
/// writes no terminator. Returns the units written, or kKorUtfFailed.
size_t korUtf8ToUtf16(const char* bytes, size_t count, char16_t* out, KorUtfPolicy policy);

/// The same into strings; `ok` (when given) is false for a failed
/// conversion, which gives an empty string.
std::string korUtf8Of(const char16_t* units, size_t count, KorUtfPolicy policy, bool* ok = nullptr);
std::u16string korUtf16Of(const char* bytes, size_t count, KorUtfPolicy policy, bool* ok = nullptr);

/// The coder's code paths, one by one. The conversions above take the widest
/// path the processor offers; each path gives the same answer as the scalar
/// one on every input, ill-formed input included, and the scalar path stays
/// the reference the others are held to. Here the caller also says how much
/// room the output has, so that a block sized exactly is never overrun.
enum class KorUtfPath {
    kScalar,  // one unit or sequence at a time
    kSse2,    // 16 bytes at a time for runs of ASCII and of two-byte forms
    kAvx2,    // any mix of forms without ill-formed pieces, by byte shuffles
};

/// Whether this processor (and this build) can take `path`.
bool korUtfPathAvailable(KorUtfPath path);
/// The widest available path, decided once.
KorUtfPath korUtfBestPath();

/// korUtf16ToUtf8 along `path`, into `out` with room for `room` bytes, which
/// must be at least what the units encode to (korUtf8Length under the lenient
/// and replacing policies).
size_t korUtf16ToUtf8Along(KorUtfPath path, const char16_t* units, size_t count, char* out, size_t room,
                           KorUtfPolicy policy);

/// korUtf8ToUtf16 along `path`, into `out` with room for `room` units: `count`
/// always suffices; under the strict and lenient policies
/// korUtf16UnitsOf(bytes, count) suffices too, since a conversion that would
/// need more fails.
size_t korUtf8ToUtf16Along(KorUtfPath path, const char* bytes, size_t count, char16_t* out, size_t room,
                           KorUtfPolicy policy);

/// The units that well-formed UTF-8 decodes to: one for each byte that is not
/// a continuation byte, and one more for each lead of a four-byte form.
size_t korUtf16UnitsOf(const char* bytes, size_t count);
/// The same along `path`.
size_t korUtf16UnitsOfAlong(KorUtfPath path, const char* bytes, size_t count);

/// The units before the first zero unit.
size_t korTerminatedUnits(const char16_t* units);
