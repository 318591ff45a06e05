// script_text.cpp - the host's UTF-8 of wide text, and its reading of
// foreign bytes.
#include "script_text.h"

#include "kor/korutf8.h"

std::string hostUtf8(const KorWChar* units, size_t length) {
    return korUtf8Of(units, length, KorUtfPolicy::kReplace);
}

std::string hostUtf8(const KorWString& text) {
    return hostUtf8(text.wide(), static_cast<size_t>(text.length()));
}

KorWString hostOwnedCopy(const KorWString& text) {
    KorWString copy;
    if (!text.isEmpty()) copy = text.wide();
    return copy;
}

KorWString hostWideFromBytes(const char* bytes) {
    if (!bytes || !*bytes) return KorWString();
    // fromUtf8 gives an empty string for invalid input and only then.
    KorWString decoded = KorWString::fromUtf8(bytes);
    if (!decoded.isEmpty()) return decoded;
    return KorWString(bytes);
}
