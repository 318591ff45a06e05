// korkitstrsupport.h - the host kit's "IKorStrSupport": UTF-8 is the host's
// multibyte form, and case follows a fixed table that needs neither the
// operating system nor the process's locale.
//
// Without this service the plug-in's narrow form keeps ASCII only, so a host
// Unicode value ("café", Greek, CJK) reaches Python without its other
// characters. Offer it with korKitOfferStrSupport(provider).
//
// Case mapping covers ASCII, Latin-1, Latin Extended-A, Greek and Coptic
// (0370 to 03FF) and Cyrillic (0400 to 052F), one unit to one
// unit; every other unit has no case here (mappings that need more than one
// unit, such as "ß" to "SS", keep the unit). isAlpha knows the letters of
// those blocks, Latin Extended-B, Hiragana, Katakana, CJK ideographs (4E00 to
// 9FFF) and Hangul syllables; isDigit the ASCII digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kor/kit/korkitobject.h"
#include "kor/kit/korkitprovider.h"
#include "kor/korcstring.h"
#include "kor/korptr.h"
#include "kor/korutf8.h"
#include "kor/services/ikorstrsupport.h"

namespace korkit {

// Blocks where upper and lower case alternate unit by unit; `upperEven`
// when the upper case has the even unit.
struct AlternatingCase {
    KorWChar first;
    KorWChar last;
    bool upperEven;
};

inline constexpr AlternatingCase kAlternating[] = {
    {0x0100, 0x012F, true},  {0x0132, 0x0137, true}, {0x0139, 0x0148, false}, {0x014A, 0x0177, true},
    {0x0179, 0x017E, false}, {0x03D8, 0x03EF, true}, {0x0460, 0x0481, true},  {0x048A, 0x04BF, true},
    {0x04C1, 0x04CE, false}, {0x04D0, 0x052F, true},
};

inline const AlternatingCase* alternatingBlockOf(KorWChar c) {
    for (const AlternatingCase& block : kAlternating)
        if (c >= block.first && c <= block.last) return &block;
    return nullptr;
}

inline KorWChar lowerOf(KorWChar c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<KorWChar>(c + 0x20) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<KorWChar>(c + 0x20);
    if (c == 0x0130) return u'i';
    if (c == 0x0178) return 0x00FF;
    if (c == 0x0386) return 0x03AC;
    if (c >= 0x0388 && c <= 0x038A) return static_cast<KorWChar>(c + 0x25);
    if (c == 0x038C) return 0x03CC;
    if (c == 0x038E || c == 0x038F) return static_cast<KorWChar>(c + 0x3F);
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return static_cast<KorWChar>(c + 0x20);
    if (c >= 0x0400 && c <= 0x040F) return static_cast<KorWChar>(c + 0x50);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<KorWChar>(c + 0x20);
    if (c == 0x04C0) return 0x04CF;
    if (const AlternatingCase* block = alternatingBlockOf(c))
        if (((c & 1) == 0) == block->upperEven) return static_cast<KorWChar>(c + 1);  // the pair's upper
    return c;
}

inline KorWChar upperOf(KorWChar c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<KorWChar>(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<KorWChar>(c - 0x20);
    if (c == 0x00B5) return 0x039C;
    if (c == 0x00FF) return 0x0178;
    if (c == 0x0131) return u'I';
    if (c == 0x017F) return u'S';
    if (c == 0x03AC) return 0x0386;
    if (c >= 0x03AD && c <= 0x03AF) return static_cast<KorWChar>(c - 0x25);
    if (c == 0x03C2) return 0x03A3;
    if (c == 0x03CC) return 0x038C;
    if (c == 0x03CD || c == 0x03CE) return static_cast<KorWChar>(c - 0x3F);
    if (c >= 0x03B1 && c <= 0x03CB) return static_cast<KorWChar>(c - 0x20);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<KorWChar>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<KorWChar>(c - 0x50);
    if (c == 0x04CF) return 0x04C0;
    if (const AlternatingCase* block = alternatingBlockOf(c))
        if (((c & 1) == 0) != block->upperEven) return static_cast<KorWChar>(c - 1);  // the pair's lower
    return c;
}

inline bool isLetter(KorWChar c) {
    if (c < 0x80) return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
    if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    if (c <= 0x024F) return true;
    if (c >= 0x0370 && c <= 0x03FF)
        return c == 0x0386 || (c >= 0x0388 && c != 0x038B && c != 0x038D && c != 0x03A2 && c != 0x03F6) ||
               (c >= 0x0370 && c <= 0x0373) || c == 0x0376 || c == 0x0377 || (c >= 0x037B && c <= 0x037D) ||
               c == 0x037F;
    if (c >= 0x0400 && c <= 0x052F) return c <= 0x0481 || c >= 0x048A;
    if (c >= 0x3041 && c <= 0x3096) return true;
    if (c >= 0x30A1 && c <= 0x30FA) return true;
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return c >= 0xAC00 && c <= 0xD7A3;
}

// Bytes up to the terminator, for the shared decoder; the terminator ends a
// sequence like any byte that cannot continue it.
struct TerminatedBytes {
    const unsigned char* p;
    int peek() const { return *p ? *p : -1; }
    void skip() { ++p; }
};

inline size_t unitCount(const KorWChar* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace korkit

/// UTF-8 decoded into at most `capacity` units (each ill-formed piece gives
/// U+FFFD; a character is never split); with a null `out` only counted.
/// Returns the units stored (or counted).
inline int32_t korKitWideFromUtf8(const char* text, KorWChar* out, int32_t capacity) {
    if (!text) return 0;
    int32_t n = 0;
    korkit::TerminatedBytes bytes{reinterpret_cast<const unsigned char*>(text)};
    for (;;) {
        int32_t c = korNextUtf8(bytes, false);
        if (c == -1) break;
        if (c == kKorUtf8IllFormed) c = static_cast<int32_t>(kKorReplacementCharacter);
        KorWChar units[2];
        const int32_t count = korPutUtf16(static_cast<uint32_t>(c), units);
        if (out && n + count > capacity) break;
        for (int32_t k = 0; out && k < count; ++k) out[n + k] = units[k];
        n += count;
    }
    return n;
}

/// Two texts compared by unit value; null is the empty text. -1, 0 or 1.
inline int32_t korKitCompareUnits(const KorWChar* a, const KorWChar* b) {
    static const KorWChar kNone[1] = {0};
    if (!a) a = kNone;
    if (!b) b = kNone;
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

class KorKitStrSupport : public KorKitObject<KorKitStrSupport, IKorStrSupport> {
public:
    static constexpr const char* kClassName = "KorKitStrSupport";

    /// Decodes UTF-8 into at most `capacity` units (each ill-formed piece
    /// gives U+FFFD; a character is never split); with a null `out` only
    /// counts. Returns the units stored (or counted).
    int32_t toWideChar(const char* text, KorWChar* out, int32_t capacity) override {
        return korKitWideFromUtf8(text, out, capacity);
    }
    /// UTF-8; a surrogate pair becomes one four-byte character, a lone
    /// surrogate U+FFFD. Null for a null or empty text.
    KorCString toMultiByte(const KorWChar* text) override {
        if (!text || !*text) return KorCString();
        return KorCString(korUtf8Of(text, korkit::unitCount(text), KorUtfPolicy::kReplace).c_str());
    }
    /// 65001, the number Windows gives UTF-8.
    int32_t codePage() override { return 65001; }
    /// By unit value; null is the empty text. -1, 0 or 1.
    int32_t compare(const KorWChar* a, const KorWChar* b) override { return korKitCompareUnits(a, b); }
    /// As compare, of the lower cases.
    int32_t compareNoCase(const KorWChar* a, const KorWChar* b) override {
        static const KorWChar kNone[1] = {0};
        if (!a) a = kNone;
        if (!b) b = kNone;
        for (;; ++a, ++b) {
            const KorWChar x = korkit::lowerOf(*a);
            const KorWChar y = korkit::lowerOf(*b);
            if (x != y) return x < y ? -1 : 1;
            if (x == 0) return 0;
        }
    }
    bool isAlpha(KorWChar c) override { return korkit::isLetter(c); }
    bool isDigit(KorWChar c) override { return c >= u'0' && c <= u'9'; }
    void toUpperInPlace(KorWChar* text) override {
        for (; text && *text; ++text) *text = korkit::upperOf(*text);
    }
    void toLowerInPlace(KorWChar* text) override {
        for (; text && *text; ++text) *text = korkit::lowerOf(*text);
    }
};

/// Offers a new KorKitStrSupport on `provider`, which holds its only
/// reference from then on.
inline void korKitOfferStrSupport(KorKitServiceProvider& provider) {
    IPtr<KorKitStrSupport> support(new KorKitStrSupport());
    provider.offer<IKorStrSupport>(support.get());
}
