// strsupport_service.cpp - wide case mapping and character classes.
#include "strsupport_service.h"

#include "kor/platform/wide_ctype.h"

int32_t HostStrSupport::compareNoCase(const KorWChar* a, const KorWChar* b) {
    static const KorWChar kNone[1] = {0};
    if (!a) a = kNone;
    if (!b) b = kNone;
    for (;; ++a, ++b) {
        const KorWChar x = platformWideLower(*a);
        const KorWChar y = platformWideLower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

bool HostStrSupport::isAlpha(KorWChar c) { return platformWideIsAlpha(c); }

bool HostStrSupport::isDigit(KorWChar c) { return platformWideIsDigit(c); }

void HostStrSupport::toUpperInPlace(KorWChar* text) {
    for (; text && *text; ++text) *text = platformWideUpper(*text);
}

void HostStrSupport::toLowerInPlace(KorWChar* text) {
    for (; text && *text; ++text) *text = platformWideLower(*text);
}
