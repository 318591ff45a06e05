// wide_ctype_posix.cpp - the "C" locale maps only ASCII; a private UTF-8
// character-type locale gives the full mapping without touching the
// process's locale.
#include "kor/platform/wide_ctype.h"

#include <locale.h>

#include <cwctype>

namespace {

locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

}  // namespace

KorWChar platformWideLower(KorWChar c) {
    const locale_t unicode = unicodeLocale();
    const wint_t w = unicode ? towlower_l(c, unicode) : towlower(c);
    // A mapping outside the 16-bit range cannot replace one unit.
    return w <= 0xFFFF ? static_cast<KorWChar>(w) : c;
}

KorWChar platformWideUpper(KorWChar c) {
    const locale_t unicode = unicodeLocale();
    const wint_t w = unicode ? towupper_l(c, unicode) : towupper(c);
    return w <= 0xFFFF ? static_cast<KorWChar>(w) : c;
}

bool platformWideIsAlpha(KorWChar c) {
    const locale_t unicode = unicodeLocale();
    return (unicode ? iswalpha_l(c, unicode) : iswalpha(c)) != 0;
}

bool platformWideIsDigit(KorWChar c) { return c >= u'0' && c <= u'9'; }
