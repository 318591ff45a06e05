// strsupport_service.h - the reference host's "IKorStrSupport": UTF-8 is the
// multibyte form, and case follows the platform's Unicode mapping.
#pragma once

#include "kor/kit/korkitobject.h"
#include "kor/services/ikorstrsupport.h"

class HostStrSupport : public KorKitObject<HostStrSupport, IKorStrSupport> {
public:
    static constexpr const char* kClassName = "HostStrSupport";
    HostStrSupport();
    ~HostStrSupport() override;
    HostStrSupport(const HostStrSupport&) = delete;
    HostStrSupport& operator=(const HostStrSupport&) = delete;

    /// Decodes UTF-8 into at most `capacity` units (malformed bytes give
    /// U+FFFD); with a null `out` only counts. Returns the units stored.
    int32_t toWideChar(const char* text, KorWChar* out, int32_t capacity) override;
    /// UTF-8; a surrogate pair becomes one four-byte character, a lone
    /// surrogate U+FFFD. Null for a null or empty text.
    KorCString toMultiByte(const KorWChar* text) override;
    /// 65001, the number Windows gives UTF-8.
    int32_t codePage() override { return 65001; }
    int32_t compare(const KorWChar* a, const KorWChar* b) override;
    int32_t compareNoCase(const KorWChar* a, const KorWChar* b) override;
    bool isAlpha(KorWChar c) override;
    bool isDigit(KorWChar c) override;
    void toUpperInPlace(KorWChar* text) override;
    void toLowerInPlace(KorWChar* text) override;

private:
    KorWChar lower(KorWChar c) const;
    KorWChar upper(KorWChar c) const;
};
