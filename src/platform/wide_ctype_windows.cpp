// wide_ctype_windows.cpp - the system's own tables: CharLowerBuffW,
// CharUpperBuffW and GetStringTypeW, which follow Unicode whatever the
// runtime's locale.
#include "kor/platform/wide_ctype.h"

#include <windows.h>

namespace {

// A surrogate is half a character and has no case of its own.
bool isSurrogate(KorWChar c) { return c >= 0xD800 && c < 0xE000; }

}  // namespace

KorWChar platformWideLower(KorWChar c) {
    if (isSurrogate(c)) return c;
    wchar_t unit = static_cast<wchar_t>(c);
    CharLowerBuffW(&unit, 1);
    return static_cast<KorWChar>(unit);
}

KorWChar platformWideUpper(KorWChar c) {
    if (isSurrogate(c)) return c;
    wchar_t unit = static_cast<wchar_t>(c);
    CharUpperBuffW(&unit, 1);
    return static_cast<KorWChar>(unit);
}

bool platformWideIsAlpha(KorWChar c) {
    const wchar_t unit = static_cast<wchar_t>(c);
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &unit, 1, &type) && (type & C1_ALPHA) != 0;
}

bool platformWideIsDigit(KorWChar c) { return c >= u'0' && c <= u'9'; }
