// strsupport_service.cpp - UTF-8 conversions and wide case mapping.
#include "strsupport_service.h"

#include <cwctype>
#include <string>

#include "script_text.h"

namespace {

/// The code point at `*p` (advancing past it), U+FFFD for a malformed
/// sequence; the offending byte is left for the next call.
uint32_t decodeOne(const unsigned char*& p) {
    const uint32_t lead = *p++;
    if (lead < 0x80) return lead;
    int k;
    uint32_t value;
    uint32_t low = 0x80;
    uint32_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        k = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        k = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        k = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0xFFFD;
    }
    for (int j = 0; j < k; ++j) {
        if (*p < low || *p > high) return 0xFFFD;  // also stops at the terminator
        value = (value << 6) | (*p++ & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

}  // namespace

HostStrSupport::HostStrSupport() : unicode_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}

HostStrSupport::~HostStrSupport() {
    if (unicode_) freelocale(unicode_);
}

KorWChar HostStrSupport::lower(KorWChar c) const {
    const wint_t w = unicode_ ? towlower_l(c, unicode_) : towlower(c);
    // A mapping outside the 16-bit range cannot replace one unit.
    return w <= 0xFFFF ? static_cast<KorWChar>(w) : c;
}

KorWChar HostStrSupport::upper(KorWChar c) const {
    const wint_t w = unicode_ ? towupper_l(c, unicode_) : towupper(c);
    return w <= 0xFFFF ? static_cast<KorWChar>(w) : c;
}

int32_t HostStrSupport::toWideChar(const char* text, KorWChar* out, int32_t capacity) {
    if (!text) return 0;
    int32_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const uint32_t c = decodeOne(p);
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

bool HostStrSupport::isAlpha(KorWChar c) {
    return unicode_ ? iswalpha_l(c, unicode_) != 0 : iswalpha(c) != 0;
}

bool HostStrSupport::isDigit(KorWChar c) {
    return unicode_ ? iswdigit_l(c, unicode_) != 0 : iswdigit(c) != 0;
}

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
