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
    while (bytes.peek() >= 0) {
        const uint32_t c = static_cast<uint32_t>(korDecodeUtf8(bytes));
        const int32_t units = c >= 0x10000 ? 2 : 1;
        if (out && n + units > capacity) break;
        if (out) {
            if (units == 2) {
                out[n] = static_cast<KorWChar>(0xD800 + ((c - 0x10000) >> 10));
                out[n + 1] = static_cast<KorWChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                out[n] = static_cast<KorWChar>(c);
            }
        }
        n += units;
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

void HostStrSupport::queryInterface(const char* name, void** out, bool) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        list->addName("HostStrSupport", 1);
        list->addName("IKorStrSupport", 0);
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "HostStrSupport"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
    else if (korNameIs(name, "IKorStrSupport"))
        *out = static_cast<IKorStrSupport*>(this);
}
