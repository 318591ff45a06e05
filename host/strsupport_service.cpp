// strsupport_service.cpp - UTF-8 conversions and wide case mapping.
#include "strsupport_service.h"

#include <string>

#include "kor/korutf8.h"
#include "platform/wide_ctype.h"
#include "script_text.h"

namespace {

// Bytes up to the terminator, for the shared decoder; the terminator ends a
// sequence like any byte that cannot continue it.
struct TerminatedBytes {
    const unsigned char* p;
    int peek() const { return *p ? *p : -1; }
    void skip() { ++p; }
};

}  // namespace

HostStrSupport::HostStrSupport() = default;

HostStrSupport::~HostStrSupport() = default;

KorWChar HostStrSupport::lower(KorWChar c) const { return platformWideLower(c); }

KorWChar HostStrSupport::upper(KorWChar c) const { return platformWideUpper(c); }

int32_t HostStrSupport::toWideChar(const char* text, KorWChar* out, int32_t capacity) {
    if (!text) return 0;
    int32_t n = 0;
    TerminatedBytes bytes{reinterpret_cast<const unsigned char*>(text)};
    for (;;) {
        int32_t c = korNextUtf8(bytes, false);
        if (c == -1) break;
        if (c == kKorUtf8IllFormed) c = kKorReplacementCharacter;
        KorWChar units[2];
        const int32_t count = korPutUtf16(static_cast<uint32_t>(c), units);
        if (out && n + count > capacity) break;
        for (int32_t k = 0; out && k < count; ++k) out[n + k] = units[k];
        n += count;
    }
    return n;
}

KorCString HostStrSupport::toMultiByte(const KorWChar* text) {
    if (!text || !*text) return KorCString();
    return KorCString(hostUtf8(text, std::char_traits<KorWChar>::length(text)).c_str());
}

int32_t HostStrSupport::compare(const KorWChar* a, const KorWChar* b) {
    static const KorWChar kNone[1] = {0};
    if (!a) a = kNone;
    if (!b) b = kNone;
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

int32_t HostStrSupport::compareNoCase(const KorWChar* a, const KorWChar* b) {
    static const KorWChar kNone[1] = {0};
    if (!a) a = kNone;
    if (!b) b = kNone;
    for (;; ++a, ++b) {
        const KorWChar x = lower(*a);
        const KorWChar y = lower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

bool HostStrSupport::isAlpha(KorWChar c) { return platformWideIsAlpha(c); }

bool HostStrSupport::isDigit(KorWChar c) { return platformWideIsDigit(c); }

void HostStrSupport::toUpperInPlace(KorWChar* text) {
    if (!text) return;
    for (; *text; ++text) *text = upper(*text);
}

void HostStrSupport::toLowerInPlace(KorWChar* text) {
    if (!text) return;
    for (; *text; ++text) *text = lower(*text);
}
