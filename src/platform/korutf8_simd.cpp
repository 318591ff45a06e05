// korutf8_simd.cpp - the coder's vector paths.
//
// Each path walks the text in blocks and takes a block itself only when
// every unit or sequence in it is well-formed under the policy; anything
// else (a lone surrogate, an ill-formed byte, the last few units) goes to the
// reference coder in a piece cut where no sequence straddles the cut, so the
// answer is the reference coder's on every input. The output room is checked
// before every block: a block may store a few bytes beyond its own result,
// which the next block overwrites, but never beyond the room.
//
// SSE2 (every x86-64): runs of ASCII, and blocks of two-byte forms only.
// AVX2 (checked at run time): any mix of one- to three-byte units and pairs
// when encoding, any mix of one- to four-byte sequences when decoding, by
// byte shuffles whose patterns are tabled once.
#include "platform/korutf8_simd.h"

#include <algorithm>
#include <cstdint>

#include "platform/korutf8_scalar.h"

#if KOR_UTF_X86
#include <immintrin.h>
#endif

#if !KOR_UTF_X86

bool korUtfHasAvx2() { return false; }

size_t korSse2Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t, KorUtfPolicy policy) {
    return korScalarUtf16ToUtf8(units, count, out, policy);
}
size_t korSse2Utf8ToUtf16(const char* bytes, size_t count, char16_t* out, size_t, KorUtfPolicy policy) {
    return korScalarUtf8ToUtf16(bytes, count, out, policy);
}
size_t korAvx2Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t, KorUtfPolicy policy) {
    return korScalarUtf16ToUtf8(units, count, out, policy);
}
size_t korAvx2Utf8ToUtf16(const char* bytes, size_t count, char16_t* out, size_t, KorUtfPolicy policy) {
    return korScalarUtf8ToUtf16(bytes, count, out, policy);
}
size_t korAvx2Utf16UnitsOf(const char*, size_t) { return 0; }

#else

bool korUtfHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

namespace {

// --- Pieces for the reference coder -------------------------------------

/// Encodes at least `least` units from `p` (all that are left, if fewer)
/// with the reference coder. A block that ended on a high surrogate has
/// written the first two bytes of its pair; the low unit's two come first.
bool encodePiece(const char16_t* begin, const char16_t*& p, const char16_t* end, unsigned char*& o, size_t least,
                 KorUtfPolicy policy) {
    if (p > begin && p < end && korIsHighSurrogate(p[-1]) && korIsLowSurrogate(*p)) {
        o[0] = static_cast<unsigned char>(0x80 | ((p[-1] & 3) << 4) | ((*p & 0x3FF) >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (*p & 0x3F));
        o += 2;
        ++p;
    }
    if (p == end) return true;
    const char16_t* q = p + std::min(least, static_cast<size_t>(end - p));
    if (q < end && korIsHighSurrogate(q[-1]) && korIsLowSurrogate(*q)) ++q;
    const size_t n = korScalarUtf16ToUtf8(p, static_cast<size_t>(q - p), reinterpret_cast<char*>(o), policy);
    if (n == kKorUtfFailed) return false;
    o += n;
    p = q;
    return true;
}

/// Decodes at least `least` bytes from `p` (all that are left, if fewer)
/// with the reference coder, up to the next byte that is not a continuation
/// byte: no sequence, and no ill-formed piece, goes on past such a byte.
bool decodePiece(const unsigned char*& p, const unsigned char* end, char16_t*& o, size_t least, KorUtfPolicy policy) {
    const unsigned char* q = p + std::min(least, static_cast<size_t>(end - p));
    while (q < end && (*q & 0xC0) == 0x80) ++q;
    const size_t n = korScalarUtf8ToUtf16(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p), o, policy);
    if (n == kKorUtfFailed) return false;
    o += n;
    p = q;
    return true;
}

inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }

// --- Tables of the shuffles ----------------------------------------------

/// How four 32-bit lanes, each holding the one to three bytes of a unit in
/// order, close up into the output; by four bits "two bytes or more" (bits
/// 0-3) and four bits "three bytes" (bits 4-7), one per lane.
struct alignas(16) EncodeEntry {
    uint8_t shuffle[16];
    uint8_t length;
};

struct EncodeTable {
    EncodeEntry entries[256];
    EncodeTable() {
        for (int index = 0; index < 256; ++index) {
            EncodeEntry& e = entries[index];
            int k = 0;
            for (int lane = 0; lane < 4; ++lane) {
                const bool two = (index >> lane) & 1;
                const bool three = (index >> (4 + lane)) & 1;
                const int length = two ? (three ? 3 : 2) : 1;
                for (int j = 0; j < length; ++j) e.shuffle[k++] = static_cast<uint8_t>(4 * lane + j);
            }
            e.length = static_cast<uint8_t>(k);
            while (k < 16) e.shuffle[k++] = 0x80;
        }
    }
};

const EncodeTable& encodeTable() {
    static const EncodeTable table;
    return table;
}

/// How up to four sequences at the start of 16 bytes decode: `gather` puts
/// sequence i into lane i as [last, last-1, last-2, lead] (missing bytes
/// zero, the lead repeated in the top byte, where its class is checked);
/// `valueMask` keeps the payload bits of each byte; a lane's value must be
/// at least `minimum` (no overlong form); `scatter` closes up the lanes'
/// units (two for a value above U+FFFF).
struct alignas(16) DecodePattern {
    uint8_t gather[16];
    uint32_t leadMask[4];
    uint32_t leadBits[4];
    uint32_t valueMask[4];
    int32_t minimum[4];
    uint8_t scatter[16];
    uint8_t bytes;
    uint8_t units;
};

/// The same for up to eight sequences of one or two bytes, in 16-bit lanes
/// as [last, lead], whose values are the units themselves.
struct alignas(16) NarrowPattern {
    uint8_t gather[16];
    uint16_t leadMask[8];
    uint16_t leadBits[8];
    uint16_t valueMask[8];
    int16_t minimum[8];
    uint8_t bytes;
    uint8_t units;
};

/// Indexed by twelve bits, bit i set when byte i + 1 is not a continuation
/// byte (so byte i ends a sequence): how to decode the sequences that end in
/// the first twelve bytes. Up to eight of one or two bytes take a narrow
/// pattern, otherwise up to four of one to four bytes a wide one. An entry
/// holds the pattern's number (bits 0-8), the bytes it takes (bits 9-13,
/// read without going through the pattern, which keeps the step from one
/// pattern to the next short), whether it is narrow (bit 14) and whether it
/// has a four-byte sequence (bit 15); 0 when the first sequence is longer
/// than four bytes.
constexpr unsigned kNarrow = 1u << 14;
/// Set in the entry of a wide pattern with a four-byte sequence, whose
/// lanes become two units.
constexpr unsigned kFourBytes = 1u << 15;

struct DecodeTable {
    uint16_t index[4096];
    DecodePattern patterns[1 + 4 + 16 + 64 + 256 + 1];
    NarrowPattern narrow[512];
    // Four four-byte forms: sixteen bytes, more than the index sees.
    uint16_t fourFours = 0;
    DecodeTable() : index{}, patterns{}, narrow{} {
        uint16_t byCode[625] = {};
        uint16_t narrowByCode[512] = {};
        int used = 0;
        int narrowUsed = 0;
        for (int ends = 0; ends < 4096; ++ends) {
            // The sequences' lengths, as far as a narrow and a wide pattern
            // reach.
            int lengths[8] = {};
            int narrowLanes = 0;
            int wideLanes = 0;
            int start = 0;
            bool onlyShort = true;
            for (int e = 0; e < 12; ++e) {
                if (!((ends >> e) & 1)) continue;
                const int length = e - start + 1;
                if (length > 4) break;
                onlyShort = onlyShort && length <= 2;
                if (onlyShort && narrowLanes < 8) lengths[narrowLanes++] = length;
                if (wideLanes < 4) {
                    if (!onlyShort || wideLanes >= narrowLanes) lengths[wideLanes] = length;
                    ++wideLanes;
                }
                start = e + 1;
                if (!onlyShort && wideLanes == 4) break;
            }
            if (narrowLanes >= wideLanes && narrowLanes > 0) {
                int code = 1;  // a leading 1, then a bit a lane: set for two bytes
                for (int lane = 0; lane < narrowLanes; ++lane) code = code * 2 + (lengths[lane] - 1);
                if (!narrowByCode[code]) {
                    narrowByCode[code] = static_cast<uint16_t>(narrowUsed++);
                    buildNarrow(narrow[narrowByCode[code]], lengths, narrowLanes);
                }
                const NarrowPattern& d = narrow[narrowByCode[code]];
                index[ends] = static_cast<uint16_t>(narrowByCode[code] | d.bytes << 9 | kNarrow);
            } else if (wideLanes > 0) {
                const int code = lengths[0] + 5 * lengths[1] + 25 * lengths[2] + 125 * lengths[3];
                if (!byCode[code]) {
                    byCode[code] = static_cast<uint16_t>(++used);
                    buildWide(patterns[used], lengths);
                }
                const bool four = lengths[0] == 4 || lengths[1] == 4 || lengths[2] == 4 || lengths[3] == 4;
                index[ends] =
                    static_cast<uint16_t>(byCode[code] | patterns[byCode[code]].bytes << 9 | (four ? kFourBytes : 0));
            }
        }
        const int fours[4] = {4, 4, 4, 4};
        buildWide(patterns[++used], fours);
        fourFours = static_cast<uint16_t>(used | patterns[used].bytes << 9 | kFourBytes);
    }

    static void buildWide(DecodePattern& d, const int* lengths) {
        static const uint32_t kLeadMask[5] = {0, 0x80000000u, 0xE0000000u, 0xF0000000u, 0xF8000000u};
        static const uint32_t kLeadBits[5] = {0, 0x00000000u, 0xC0000000u, 0xE0000000u, 0xF0000000u};
        static const uint32_t kValueMask[5] = {0, 0x0000007Fu, 0x00001F3Fu, 0x000F3F3Fu, 0x073F3F3Fu};
        static const int32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        int s = 0;
        int u = 0;
        for (int lane = 0; lane < 4; ++lane) {
            const int l = lengths[lane];
            for (int j = 0; j < 4; ++j) d.gather[4 * lane + j] = 0x80;
            if (l > 0) {
                for (int j = 0; j < 3 && j < l; ++j) d.gather[4 * lane + j] = static_cast<uint8_t>(s + l - 1 - j);
                d.gather[4 * lane + 3] = static_cast<uint8_t>(s);
                const int n = l == 4 ? 4 : 2;
                for (int j = 0; j < n; ++j) d.scatter[u++] = static_cast<uint8_t>(4 * lane + j);
            }
            d.leadMask[lane] = kLeadMask[l];
            d.leadBits[lane] = kLeadBits[l];
            d.valueMask[lane] = kValueMask[l];
            d.minimum[lane] = kMinimum[l];
            s += l;
        }
        d.bytes = static_cast<uint8_t>(s);
        d.units = static_cast<uint8_t>(u / 2);
        while (u < 16) d.scatter[u++] = 0x80;
    }

    static void buildNarrow(NarrowPattern& d, const int* lengths, int lanes) {
        int s = 0;
        for (int lane = 0; lane < 8; ++lane) {
            const int l = lane < lanes ? lengths[lane] : 0;
            d.gather[2 * lane] = l ? static_cast<uint8_t>(s + l - 1) : 0x80;
            d.gather[2 * lane + 1] = l ? static_cast<uint8_t>(s) : 0x80;
            d.leadMask[lane] = l == 1 ? 0x8000 : l == 2 ? 0xE000 : 0;
            d.leadBits[lane] = l == 2 ? 0xC000 : 0;
            d.valueMask[lane] = l == 1 ? 0x007F : l == 2 ? 0x1F3F : 0;
            d.minimum[lane] = l == 2 ? 0x80 : 0;
            s += l;
        }
        d.bytes = static_cast<uint8_t>(s);
        d.units = static_cast<uint8_t>(lanes);
    }
};

const DecodeTable& decodeTable() {
    static const DecodeTable table;
    return table;
}

}  // namespace

// --- SSE2 ---------------------------------------------------------------

size_t korSse2Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t room, KorUtfPolicy policy) {
    const char16_t* p = units;
    const char16_t* const end = units + count;
    auto* o = reinterpret_cast<unsigned char*>(out);
    unsigned char* const oend = o + room;
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8 && oend - o >= 16) {
        const __m128i u = load128(p);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(u, set16(0xFF80)), zero)) == 0xFFFF) {
            if (end - p >= 16) {
                const __m128i v = load128(p + 8);
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, set16(0xFF80)), zero)) == 0xFFFF) {
                    store128(o, _mm_packus_epi16(u, v));
                    p += 16;
                    o += 16;
                    continue;
                }
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(u, u));
            p += 8;
            o += 8;
            continue;
        }
        // Eight units from 0x80 to 0x7FF: sixteen bytes in fixed places.
        const __m128i two = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(u, set16(0xFF80)), zero),
                                             _mm_cmpeq_epi16(_mm_and_si128(u, set16(0xF800)), zero));
        if (_mm_movemask_epi8(two) == 0xFFFF) {
            const __m128i first = _mm_or_si128(_mm_srli_epi16(u, 6), set16(0xC0));
            const __m128i second = _mm_or_si128(_mm_and_si128(u, set16(0x3F)), set16(0x80));
            store128(o, _mm_or_si128(first, _mm_slli_epi16(second, 8)));
            p += 8;
            o += 16;
            continue;
        }
        // Other forms: a long stretch for the reference coder, whose own loops
        // then pay off; short ones would cost vector tests that fail again.
        if (!encodePiece(units, p, end, o, 256, policy)) return kKorUtfFailed;
    }
    if (!encodePiece(units, p, end, o, static_cast<size_t>(end - p), policy)) return kKorUtfFailed;
    return static_cast<size_t>(o - reinterpret_cast<unsigned char*>(out));
}

size_t korSse2Utf8ToUtf16(const char* bytes, size_t count, char16_t* out, size_t room, KorUtfPolicy policy) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + count;
    char16_t* o = out;
    char16_t* const oend = out + room;
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16 && oend - o >= 16) {
        const __m128i v = load128(p);
        const int high = _mm_movemask_epi8(v);
        if (high == 0) {
            store128(o, _mm_unpacklo_epi8(v, zero));
            store128(o + 8, _mm_unpackhi_epi8(v, zero));
            p += 16;
            o += 16;
            continue;
        }
        if ((high & 0xFF) == 0) {
            store128(o, _mm_unpacklo_epi8(v, zero));
            p += 8;
            o += 8;
            continue;
        }
        // Eight two-byte forms: in each 16-bit lane a lead 0xC2-0xDF (low
        // byte) and a continuation byte (high byte).
        const __m128i shape = _mm_cmpeq_epi16(_mm_and_si128(v, set16(0xC0E0)), set16(0x80C0));
        const __m128i overlong = _mm_cmpeq_epi16(_mm_and_si128(v, set16(0x001E)), zero);
        if (_mm_movemask_epi8(_mm_andnot_si128(overlong, shape)) == 0xFFFF) {
            const __m128i value = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, set16(0x1F)), 6),
                                               _mm_and_si128(_mm_srli_epi16(v, 8), set16(0x3F)));
            store128(o, value);
            p += 16;
            o += 8;
            continue;
        }
        // Other forms: a long stretch for the reference coder, as above.
        if (!decodePiece(p, end, o, 512, policy)) return kKorUtfFailed;
    }
    if (!decodePiece(p, end, o, static_cast<size_t>(end - p), policy)) return kKorUtfFailed;
    return static_cast<size_t>(o - out);
}

// --- AVX2 ---------------------------------------------------------------

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

/// One pattern step at `at`, whose sequences the index `entry` describes:
/// false when they are not all well-formed (the reference coder then takes
/// them); otherwise their units are stored and `taken` says the bytes.
inline __m128i loadTable(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

/// One pattern step at `at`, whose sequences the index `entry` describes:
/// false when they are not all well-formed (the reference coder then takes
/// them); otherwise their units are stored and `taken` says the bytes. The
/// payload bits of a lane's bytes are weighed by 1, 64, 4096 and 262144 in
/// two multiply-adds.
__attribute__((always_inline)) inline bool decodeStep(const DecodeTable& table, const unsigned char* at, unsigned entry,
                                                      bool surrogateUnits, char16_t*& o, size_t* taken) {
    const __m128i v = load128(at);
    if (entry & kNarrow) {
        const NarrowPattern& n = table.narrow[entry & 0x1FF];
        const __m128i lanes = _mm_shuffle_epi8(v, loadTable(n.gather));
        const __m128i leadOk = _mm_cmpeq_epi16(_mm_and_si128(lanes, loadTable(n.leadMask)), loadTable(n.leadBits));
        const __m128i value = _mm_maddubs_epi16(_mm_and_si128(lanes, loadTable(n.valueMask)), _mm_set1_epi16(0x4001));
        const __m128i overlong = _mm_cmpgt_epi16(loadTable(n.minimum), value);
        if (_mm_movemask_epi8(_mm_andnot_si128(overlong, leadOk)) != 0xFFFF) return false;
        store128(o, value);
        o += n.units;
        *taken = (entry >> 9) & 0x1F;
        return true;
    }
    const DecodePattern& d = table.patterns[entry & 0x1FF];
    const __m128i lanes = _mm_shuffle_epi8(v, loadTable(d.gather));
    const __m128i leadOk = _mm_cmpeq_epi32(_mm_and_si128(lanes, loadTable(d.leadMask)), loadTable(d.leadBits));
    const __m128i value =
        _mm_madd_epi16(_mm_maddubs_epi16(_mm_and_si128(lanes, loadTable(d.valueMask)), _mm_set1_epi16(0x4001)),
                       _mm_set1_epi32(0x10000001));
    __m128i bad = _mm_cmpgt_epi32(loadTable(d.minimum), value);
    if (!surrogateUnits)
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(value, _mm_set1_epi32(static_cast<int>(0xFFFFF800u))),
                                                _mm_set1_epi32(0xD800)));
    if (!(entry & kFourBytes)) {
        if (_mm_movemask_epi8(_mm_andnot_si128(bad, leadOk)) != 0xFFFF) return false;
        // One unit a lane, in order.
        store128(o, _mm_packus_epi32(value, value));
        o += d.units;
        *taken = (entry >> 9) & 0x1F;
        return true;
    }
    bad = _mm_or_si128(bad, _mm_cmpgt_epi32(value, _mm_set1_epi32(0x10FFFF)));
    if (_mm_movemask_epi8(_mm_andnot_si128(bad, leadOk)) != 0xFFFF) return false;
    const __m128i above = _mm_cmpgt_epi32(value, _mm_set1_epi32(0xFFFF));
    const __m128i w = _mm_sub_epi32(value, _mm_set1_epi32(0x10000));
    const __m128i pair =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(w, 10), _mm_set1_epi32(0xD800)),
                     _mm_slli_epi32(_mm_or_si128(_mm_and_si128(w, _mm_set1_epi32(0x3FF)), _mm_set1_epi32(0xDC00)), 16));
    const __m128i unitsOut = _mm_blendv_epi8(value, pair, above);
    store128(o, _mm_shuffle_epi8(unitsOut, loadTable(d.scatter)));
    o += d.units;
    *taken = (entry >> 9) & 0x1F;
    return true;
}

/// Five three-byte forms in the first fifteen bytes at `at` (the caller has
/// seen where they end): false when one is overlong, has a wrong lead or
/// (unless taken as units) is a surrogate.
__attribute__((always_inline)) inline bool decodeFiveThrees(const unsigned char* at, bool surrogateUnits,
                                                            char16_t*& o) {
    const __m128i v = load128(at);
    const __m128i leadAndMiddle =
        _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, 13, 12, -1, -1, -1, -1, -1, -1));
    const __m128i last =
        _mm_shuffle_epi8(v, _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1));
    const __m128i leadOk = _mm_cmpeq_epi16(_mm_and_si128(leadAndMiddle, set16(0xF000)), set16(0xE000));
    const __m128i payload = _mm_and_si128(leadAndMiddle, set16(0x0F3F));
    const __m128i unit = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(payload, set16(0x3F)), 6),
                                                   _mm_slli_epi16(_mm_and_si128(payload, set16(0x0F00)), 4)),
                                      _mm_and_si128(last, set16(0x3F)));
    const __m128i top = _mm_and_si128(unit, set16(0xF800));
    __m128i bad = _mm_cmpeq_epi16(top, _mm_setzero_si128());  // below U+0800
    if (!surrogateUnits) bad = _mm_or_si128(bad, _mm_cmpeq_epi16(top, set16(0xD800)));
    if ((_mm_movemask_epi8(_mm_andnot_si128(bad, leadOk)) & 0x3FF) != 0x3FF) return false;
    store128(o, unit);
    o += 5;
    return true;
}

inline __m256i all16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline __m128i entry(const EncodeEntry& e) { return _mm_load_si128(reinterpret_cast<const __m128i*>(e.shuffle)); }

/// Sixteen units, none of them a lone surrogate, at `p` (which has a unit
/// before it and one after): their bytes, in four shuffles of four 32-bit
/// lanes each; false, with nothing written, when one is lone.
__attribute__((always_inline)) inline bool encodeBlock16(const EncodeTable& table, const char16_t* p,
                                                         unsigned char*& o) {
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fc00 = all16(0xFC00);
    const __m256i high = _mm256_cmpeq_epi16(_mm256_and_si256(u, fc00), all16(0xD800));
    const __m256i low = _mm256_cmpeq_epi16(_mm256_and_si256(u, fc00), all16(0xDC00));
    const __m256i nextLow = _mm256_cmpeq_epi16(_mm256_and_si256(next, fc00), all16(0xDC00));
    const __m256i prevHigh = _mm256_cmpeq_epi16(_mm256_and_si256(prev, fc00), all16(0xD800));
    const __m256i lone = _mm256_or_si256(_mm256_andnot_si256(nextLow, high), _mm256_andnot_si256(prevHigh, low));
    if (!_mm256_testz_si256(lone, lone)) return false;
    const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(u, all16(0xFF80)), zero);
    const __m256i notAscii = _mm256_andnot_si256(ascii, _mm256_set1_epi8(-1));
    const __m256i surrogate = _mm256_or_si256(high, low);
    const __m256i two = _mm256_andnot_si256(ascii, _mm256_cmpeq_epi16(_mm256_and_si256(u, all16(0xF800)), zero));
    const __m256i three = _mm256_andnot_si256(_mm256_or_si256(two, surrogate), notAscii);
    const __m256i w = _mm256_add_epi16(_mm256_and_si256(u, all16(0x3FF)), all16(0x40));
    const __m256i cont = _mm256_or_si256(_mm256_and_si256(u, all16(0x3F)), all16(0x80));
    __m256i first = _mm256_and_si256(ascii, u);
    first = _mm256_or_si256(first, _mm256_and_si256(two, _mm256_or_si256(_mm256_srli_epi16(u, 6), all16(0xC0))));
    first = _mm256_or_si256(first, _mm256_and_si256(three, _mm256_or_si256(_mm256_srli_epi16(u, 12), all16(0xE0))));
    first = _mm256_or_si256(first, _mm256_and_si256(high, _mm256_or_si256(_mm256_srli_epi16(w, 8), all16(0xF0))));
    const __m256i lowFirst = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(prev, all16(3)), 4),
                                                             _mm256_srli_epi16(_mm256_and_si256(u, all16(0x3FF)), 6)),
                                             all16(0x80));
    first = _mm256_or_si256(first, _mm256_and_si256(low, lowFirst));
    __m256i second = _mm256_and_si256(_mm256_or_si256(two, low), cont);
    second = _mm256_or_si256(
        second,
        _mm256_and_si256(three, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(u, 6), all16(0x3F)), all16(0x80))));
    second = _mm256_or_si256(
        second,
        _mm256_and_si256(high, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 2), all16(0x3F)), all16(0x80))));
    const __m256i third = _mm256_and_si256(three, cont);
    const __m256i pairBytes = _mm256_or_si256(first, _mm256_slli_epi16(second, 8));
    // Each 128-bit half unpacks on its own: units 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i lanesA = _mm256_unpacklo_epi16(pairBytes, third);
    const __m256i lanesB = _mm256_unpackhi_epi16(pairBytes, third);
    const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(notAscii, three)));
    const EncodeEntry& e0 = table.entries[(bits & 0xF) | ((bits >> 4) & 0xF0)];
    const EncodeEntry& e1 = table.entries[((bits >> 4) & 0xF) | ((bits >> 8) & 0xF0)];
    const EncodeEntry& e2 = table.entries[((bits >> 16) & 0xF) | ((bits >> 20) & 0xF0)];
    const EncodeEntry& e3 = table.entries[((bits >> 20) & 0xF) | ((bits >> 24) & 0xF0)];
    const __m256i outA =
        _mm256_shuffle_epi8(lanesA, _mm256_inserti128_si256(_mm256_castsi128_si256(entry(e0)), entry(e2), 1));
    const __m256i outB =
        _mm256_shuffle_epi8(lanesB, _mm256_inserti128_si256(_mm256_castsi128_si256(entry(e1)), entry(e3), 1));
    store128(o, _mm256_castsi256_si128(outA));
    o += e0.length;
    store128(o, _mm256_castsi256_si128(outB));
    o += e1.length;
    store128(o, _mm256_extracti128_si256(outA, 1));
    o += e2.length;
    store128(o, _mm256_extracti128_si256(outB, 1));
    o += e3.length;
    return true;
}

}  // namespace

namespace {

size_t sumOfBytes(__m256i counters) {
    const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return static_cast<size_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

}  // namespace

size_t korAvx2Utf16UnitsOf(const char* bytes, size_t count) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const __m256i continuationBelow = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i fourLeads = _mm256_set1_epi8(static_cast<char>(0xF0));
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    size_t continuations = 0;
    size_t fours = 0;
    while (count - i >= 32) {
        // Byte counters, emptied before they can wrap.
        __m256i c = zero;
        __m256i f = zero;
        for (int round = 0; round < 255 && count - i >= 32; ++round, i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
            c = _mm256_sub_epi8(c, _mm256_cmpgt_epi8(continuationBelow, v));
            f = _mm256_sub_epi8(f, _mm256_cmpeq_epi8(_mm256_max_epu8(v, fourLeads), v));
        }
        continuations += sumOfBytes(c);
        fours += sumOfBytes(f);
    }
    size_t units = i - continuations + fours;
    for (; i < count; ++i) units += (b[i] & 0xC0) != 0x80 ? 1u + (b[i] >= 0xF0) : 0u;
    return units;
}

size_t korAvx2Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t room, KorUtfPolicy policy) {
    const EncodeTable& table = encodeTable();
    const char16_t* p = units;
    const char16_t* const end = units + count;
    auto* o = reinterpret_cast<unsigned char*>(out);
    unsigned char* const oend = o + room;
    const __m128i zero = _mm_setzero_si128();
    const __m128i fc00 = set16(0xFC00);
    const __m256i notAscii256 = _mm256_set1_epi16(static_cast<short>(0xFF80));
    while (end - p >= 9 && oend - o >= 32) {
        if (end - p >= 32) {
            // Thirty-two units of ASCII at a time.
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
            if (_mm256_testz_si256(_mm256_or_si256(a, b), notAscii256)) {
                const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), packed);
                p += 32;
                o += 32;
                continue;
            }
        }
        if (p > units && end - p >= 17 && oend - o >= 64 && encodeBlock16(table, p, o)) {
            p += 16;
            continue;
        }
        const __m128i u = load128(p);
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(u, set16(0xFF80)), zero);
        if (_mm_movemask_epi8(ascii) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(u, u));
            p += 8;
            o += 8;
            continue;
        }
        // The unit before (none before the first) and the one after, for pairs.
        const __m128i prev = p > units ? load128(p - 1) : _mm_slli_si128(u, 2);
        const __m128i next = load128(p + 1);
        const __m128i high = _mm_cmpeq_epi16(_mm_and_si128(u, fc00), set16(0xD800));
        const __m128i low = _mm_cmpeq_epi16(_mm_and_si128(u, fc00), set16(0xDC00));
        const __m128i nextLow = _mm_cmpeq_epi16(_mm_and_si128(next, fc00), set16(0xDC00));
        const __m128i prevHigh = _mm_cmpeq_epi16(_mm_and_si128(prev, fc00), set16(0xD800));
        const __m128i lone = _mm_or_si128(_mm_andnot_si128(nextLow, high), _mm_andnot_si128(prevHigh, low));
        if (_mm_movemask_epi8(lone) != 0) {
            if (!encodePiece(units, p, end, o, 8, policy)) return kKorUtfFailed;
            continue;
        }
        const __m128i surrogate = _mm_or_si128(high, low);
        const __m128i two = _mm_andnot_si128(ascii, _mm_cmpeq_epi16(_mm_and_si128(u, set16(0xF800)), zero));
        const __m128i three = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(ascii, two), surrogate), _mm_set1_epi8(-1));
        // A pair's high unit writes the first two bytes of its character,
        // the low unit the last two: w = the top eleven bits of the code point.
        const __m128i w = _mm_add_epi16(_mm_and_si128(u, set16(0x3FF)), set16(0x40));
        const __m128i cont = _mm_or_si128(_mm_and_si128(u, set16(0x3F)), set16(0x80));  // 10xxxxxx of the low six bits
        __m128i first = _mm_and_si128(ascii, u);
        first = _mm_or_si128(first, _mm_and_si128(two, _mm_or_si128(_mm_srli_epi16(u, 6), set16(0xC0))));
        first = _mm_or_si128(first, _mm_and_si128(three, _mm_or_si128(_mm_srli_epi16(u, 12), set16(0xE0))));
        first = _mm_or_si128(first, _mm_and_si128(high, _mm_or_si128(_mm_srli_epi16(w, 8), set16(0xF0))));
        const __m128i lowFirst = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(prev, set16(3)), 4),
                                                           _mm_srli_epi16(_mm_and_si128(u, set16(0x3FF)), 6)),
                                              set16(0x80));
        first = _mm_or_si128(first, _mm_and_si128(low, lowFirst));
        __m128i second = _mm_and_si128(_mm_or_si128(two, low), cont);
        second = _mm_or_si128(
            second, _mm_and_si128(three, _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), set16(0x3F)), set16(0x80))));
        second = _mm_or_si128(
            second, _mm_and_si128(high, _mm_or_si128(_mm_and_si128(_mm_srli_epi16(w, 2), set16(0x3F)), set16(0x80))));
        const __m128i third = _mm_and_si128(three, cont);
        const __m128i pairBytes = _mm_or_si128(first, _mm_slli_epi16(second, 8));
        const __m128i lanes0 = _mm_unpacklo_epi16(pairBytes, third);
        const __m128i lanes1 = _mm_unpackhi_epi16(pairBytes, third);
        const unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_andnot_si128(ascii, _mm_set1_epi8(-1)), three)));
        const EncodeEntry& e0 = table.entries[(bits & 0xF) | ((bits >> 4) & 0xF0)];
        const EncodeEntry& e1 = table.entries[((bits >> 4) & 0xF) | ((bits >> 8) & 0xF0)];
        store128(o, _mm_shuffle_epi8(lanes0, _mm_load_si128(reinterpret_cast<const __m128i*>(e0.shuffle))));
        o += e0.length;
        store128(o, _mm_shuffle_epi8(lanes1, _mm_load_si128(reinterpret_cast<const __m128i*>(e1.shuffle))));
        o += e1.length;
        p += 8;
    }
    if (!encodePiece(units, p, end, o, static_cast<size_t>(end - p), policy)) return kKorUtfFailed;
    return static_cast<size_t>(o - reinterpret_cast<unsigned char*>(out));
}

size_t korAvx2Utf8ToUtf16(const char* bytes, size_t count, char16_t* out, size_t room, KorUtfPolicy policy) {
    const DecodeTable& table = decodeTable();
    const bool surrogateUnits = policy == KorUtfPolicy::kLenient;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + count;
    char16_t* o = out;
    char16_t* const oend = out + room;
    const __m128i continuationBelow = _mm_set1_epi8(static_cast<char>(0xC0));
    // Blocks of 64 bytes: where the sequences end is known for the whole
    // block at once, so each step finds the next from bit masks and the
    // index alone, not from the bytes it has just decoded.
    const __m256i continuationBelow256 = _mm256_set1_epi8(static_cast<char>(0xC0));
    // A block stores at most 64 units and a step at most 16 past its own.
    while (end - p >= 80 && oend - o >= 80) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const uint64_t high = static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
                              static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
        if (high == 0) {
            for (int k = 0; k < 4; ++k)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16 * k), _mm256_cvtepu8_epi16(load128(p + 16 * k)));
            p += 64;
            o += 64;
            continue;
        }
        const uint64_t continuation =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(continuationBelow256, a))) |
            static_cast<uint64_t>(
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(continuationBelow256, b))))
                << 32;
        const uint64_t after = (p[64] & 0xC0) == 0x80 ? 1 : 0;
        const uint64_t ends = ~((continuation >> 1) | (after << 63));
        size_t pos = 0;
        bool handOver = false;
        while (pos <= 48) {
            if (((high >> pos) & 0xFFFF) == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_cvtepu8_epi16(load128(p + pos)));
                pos += 16;
                o += 16;
                continue;
            }
            const unsigned window = static_cast<unsigned>(ends >> pos) & 0xFFFF;
            if ((window & 0x7FFF) == 0x4924) {
                if (!decodeFiveThrees(p + pos, surrogateUnits, o)) {
                    handOver = true;
                    break;
                }
                pos += 15;
                continue;
            }
            // A continuation byte where a sequence should start fails the
            // pattern's check of its lead.
            // Four four-byte forms fill the whole sixteen bytes, beyond what
            // the index sees (chosen without a branch: runs of emoji stop
            // and start at random).
            unsigned entry = table.index[window & 0xFFF];
            entry = window == 0x8888u ? table.fourFours : entry;
            size_t taken = 0;
            if (entry == 0 || !decodeStep(table, p + pos, entry, surrogateUnits, o, &taken)) {
                handOver = true;
                break;
            }
            pos += taken;
        }
        p += pos;
        if (handOver && !decodePiece(p, end, o, 16, policy)) return kKorUtfFailed;
    }
    while (end - p >= 16 && oend - o >= 16) {
        const __m128i v = load128(p);
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            if (end - p >= 32 && oend - o >= 32) {
                const __m128i w = load128(p + 16);
                if (_mm_movemask_epi8(w) == 0) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_cvtepu8_epi16(v));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), _mm256_cvtepu8_epi16(w));
                    p += 32;
                    o += 32;
                    continue;
                }
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_cvtepu8_epi16(v));
            p += 16;
            o += 16;
            continue;
        }
        if ((high & 0xFF) == 0) {
            store128(o, _mm_cvtepu8_epi16(v));
            p += 8;
            o += 8;
            continue;
        }
        const unsigned continuation = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(continuationBelow, v)));
        const unsigned entry = table.index[(~continuation >> 1) & 0xFFF];
        size_t taken = 0;
        if (entry == 0 || !decodeStep(table, p, entry, surrogateUnits, o, &taken)) {
            if (!decodePiece(p, end, o, 16, policy)) return kKorUtfFailed;
            continue;
        }
        p += taken;
    }
    if (!decodePiece(p, end, o, static_cast<size_t>(end - p), policy)) return kKorUtfFailed;
    return static_cast<size_t>(o - out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
