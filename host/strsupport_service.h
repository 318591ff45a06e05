// strsupport_service.h - the reference host's "IKorStrSupport": the kit's
// (UTF-8 is the multibyte form), with case and character classes from the
// platform's Unicode mapping instead of the kit's tables.
#pragma once

#include "kor/kit/korkitstrsupport.h"

class HostStrSupport : public KorKitStrSupport {
public:
    int32_t compareNoCase(const KorWChar* a, const KorWChar* b) override;
    bool isAlpha(KorWChar c) override;
    bool isDigit(KorWChar c) override;
    void toUpperInPlace(KorWChar* text) override;
    void toLowerInPlace(KorWChar* text) override;
};
