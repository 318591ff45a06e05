// strsupport_service.cpp - UTF-8 conversions and wide case mapping.
#include "strsupport_service.h"

#include <string>

#include "kor/kit/korkitstrsupport.h"
#include "kor/platform/wide_ctype.h"
#include "script_text.h"

HostStrSupport::HostStrSupport() = default;

HostStrSupport::~HostStrSupport() = default;

KorWChar HostStrSupport::lower(KorWChar c) const { return platformWideLower(c); }

KorWChar HostStrSupport::upper(KorWChar c) const { return platformWideUpper(c); }

int32_t HostStrSupport::toWideChar(const char* text, KorWChar* out, int32_t capacity) {
    return korKitWideFromUtf8(text, out, capacity);
}

KorCString HostStrSupport::toMultiByte(const KorWChar* text) {
    if (!text || !*text) return KorCString();
    return KorCString(hostUtf8(text, std::char_traits<KorWChar>::length(text)).c_str());
}

int32_t HostStrSupport::compare(const KorWChar* a, const KorWChar* b) { return korKitCompareUnits(a, b); }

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
