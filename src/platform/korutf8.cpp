// korutf8.cpp - the buffer conversions between UTF-16 and UTF-8, along the
// widest path the processor offers, and the counts that size their output
// exactly.
#include "kor/korutf8.h"

#include "platform/korutf8_scalar.h"
#include "platform/korutf8_simd.h"

#if KOR_UTF_X86
#include <emmintrin.h>
#endif

bool korUtfPathAvailable(KorUtfPath path) {
    switch (path) {
        case KorUtfPath::kScalar:
            return true;
        case KorUtfPath::kSse2:
            return KOR_UTF_X86 != 0;
        case KorUtfPath::kAvx2:
            return korUtfHasAvx2();
    }
    return false;
}

KorUtfPath korUtfBestPath() {
    static const KorUtfPath best = korUtfPathAvailable(KorUtfPath::kAvx2)   ? KorUtfPath::kAvx2
                                   : korUtfPathAvailable(KorUtfPath::kSse2) ? KorUtfPath::kSse2
                                                                            : KorUtfPath::kScalar;
    return best;
}

size_t korUtf16ToUtf8Along(KorUtfPath path, const char16_t* units, size_t count, char* out, size_t room,
                           KorUtfPolicy policy) {
    if (!korUtfPathAvailable(path)) path = KorUtfPath::kScalar;
    switch (path) {
        case KorUtfPath::kSse2:
            return korSse2Utf16ToUtf8(units, count, out, room, policy);
        case KorUtfPath::kAvx2:
            return korAvx2Utf16ToUtf8(units, count, out, room, policy);
        case KorUtfPath::kScalar:
            break;
    }
    return korScalarUtf16ToUtf8(units, count, out, policy);
}

size_t korUtf8ToUtf16Along(KorUtfPath path, const char* bytes, size_t count, char16_t* out, size_t room,
                           KorUtfPolicy policy) {
    if (!korUtfPathAvailable(path)) path = KorUtfPath::kScalar;
    switch (path) {
        case KorUtfPath::kSse2:
            return korSse2Utf8ToUtf16(bytes, count, out, room, policy);
        case KorUtfPath::kAvx2:
            return korAvx2Utf8ToUtf16(bytes, count, out, room, policy);
        case KorUtfPath::kScalar:
            break;
    }
    return korScalarUtf8ToUtf16(bytes, count, out, policy);
}

size_t korUtf16ToUtf8(const char16_t* units, size_t count, char* out, KorUtfPolicy policy) {
    return korUtf16ToUtf8Along(korUtfBestPath(), units, count, out, korUtf8Capacity(count), policy);
}

size_t korUtf8ToUtf16(const char* bytes, size_t count, char16_t* out, KorUtfPolicy policy) {
    return korUtf8ToUtf16Along(korUtfBestPath(), bytes, count, out, count, policy);
}

namespace {

/// The bytes of units [i, count): each unit on its own, less two for every
/// high surrogate followed by a low one (two three-byte forms become one
/// four-byte form).
size_t scalarUtf8Length(const char16_t* units, size_t i, size_t count) {
    size_t bytes = 0;
    for (; i < count; ++i) {
        const uint32_t u = units[i];
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (korIsHighSurrogate(u) && i + 1 < count && korIsLowSurrogate(units[i + 1])) bytes -= 2;
    }
    return bytes;
}

}  // namespace

size_t korUtf8Length(const char16_t* units, size_t count) {
    size_t i = 0;
    size_t bytes = 0;
#if KOR_UTF_X86
    // Three bytes a unit, less one for every unit below 0x800 and one more for
    // every unit below 0x80, less two for every pair. The lane counters are
    // 16 bits wide and emptied before they can wrap.
    const __m128i fc00 = _mm_set1_epi16(static_cast<short>(0xFC00));
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xD800));
    const __m128i low = _mm_set1_epi16(static_cast<short>(0xDC00));
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i notTwo = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i zero = _mm_setzero_si128();
    auto total = [](__m128i lanes) {
        const __m128i wide = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        alignas(16) int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), wide);
        return static_cast<size_t>(sums[0]) + sums[1] + sums[2] + sums[3];
    };
    size_t fewer = 0;
    while (count - i >= 9) {
        // Each round adds at most 4 to a lane (2 + 2 for a pair), so 8,000
        // rounds stay below 32,767.
        __m128i less = zero;
        for (int round = 0; round < 8000 && count - i >= 9; ++round, i += 8) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 1));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(u, notAscii), zero);
            const __m128i two = _mm_cmpeq_epi16(_mm_and_si128(u, notTwo), zero);
            const __m128i pair = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(u, fc00), high),
                                               _mm_cmpeq_epi16(_mm_and_si128(next, fc00), low));
            // Each mask is -1 where it holds: subtracting adds 1, a pair 2.
            less = _mm_sub_epi16(less, _mm_add_epi16(_mm_add_epi16(ascii, two), _mm_add_epi16(pair, pair)));
        }
        fewer += total(less);
    }
    bytes = 3 * i - fewer;
#endif
    return bytes + scalarUtf8Length(units, i, count);
}

#if KOR_UTF_X86
// Sixteen bytes at a time from the first 16-byte boundary: an aligned load
// never reaches into the next page, so reading the rest of the block that
// holds the terminator cannot fault, but it is outside the text as far as
// AddressSanitizer knows.
__attribute__((no_sanitize_address)) size_t korTerminatedUnits(const char16_t* units) {
    const char16_t* p = units;
    while ((reinterpret_cast<uintptr_t>(p) & 15) != 0) {
        if (!*p) return static_cast<size_t>(p - units);
        ++p;
    }
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), zero));
        if (mask)
            return static_cast<size_t>(p - units) + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
}
#else
size_t korTerminatedUnits(const char16_t* units) {
    const char16_t* p = units;
    while (*p) ++p;
    return static_cast<size_t>(p - units);
}
#endif

size_t korUtf16UnitsOf(const char* bytes, size_t count) { return korUtf16UnitsOfAlong(korUtfBestPath(), bytes, count); }

size_t korUtf16UnitsOfAlong(KorUtfPath path, const char* bytes, size_t count) {
    if (!korUtfPathAvailable(path)) path = KorUtfPath::kScalar;
    if (path == KorUtfPath::kAvx2) return korAvx2Utf16UnitsOf(bytes, count);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    size_t units = 0;
#if KOR_UTF_X86
    if (path == KorUtfPath::kSse2) {
        // Byte counters, emptied into 64-bit sums every 255 rounds.
        const __m128i continuationBelow = _mm_set1_epi8(static_cast<char>(0xC0));  // -64: 0x80..0xBF are less
        const __m128i fourLeads = _mm_set1_epi8(static_cast<char>(0xF0));          // 0xF0..0xFF, unsigned
        const __m128i zero = _mm_setzero_si128();
        size_t continuations = 0;
        size_t fours = 0;
        while (count - i >= 16) {
            __m128i c = zero;
            __m128i f = zero;
            for (int round = 0; round < 255 && count - i >= 16; ++round, i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                c = _mm_sub_epi8(c, _mm_cmpgt_epi8(continuationBelow, v));
                f = _mm_sub_epi8(f, _mm_cmpeq_epi8(_mm_max_epu8(v, fourLeads), v));
            }
            const __m128i cs = _mm_sad_epu8(c, zero);
            const __m128i fs = _mm_sad_epu8(f, zero);
            continuations += static_cast<size_t>(_mm_cvtsi128_si32(cs)) + static_cast<size_t>(_mm_extract_epi16(cs, 4));
            fours += static_cast<size_t>(_mm_cvtsi128_si32(fs)) + static_cast<size_t>(_mm_extract_epi16(fs, 4));
        }
        units = i - continuations + fours;
    }
#endif
    for (; i < count; ++i) units += (b[i] & 0xC0) != 0x80 ? 1u + (b[i] >= 0xF0) : 0u;
    return units;
}

std::string korUtf8Of(const char16_t* units, size_t count, KorUtfPolicy policy, bool* ok) {
    // Sized exactly by a counting pass: the worst case of three bytes a unit
    // would touch three times the memory a long ASCII text needs.
    const size_t room = korUtf8Length(units, count);
    std::string out(room, '\0');
    const size_t n = korUtf16ToUtf8Along(korUtfBestPath(), units, count, out.data(), room, policy);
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
