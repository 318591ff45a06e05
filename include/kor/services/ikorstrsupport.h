// ikorstrsupport.h - the host's text conversions.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"
#include "kor/kortypes.h"

/// Optional, looked up at each use: without it a narrow form
/// (KorWString::narrow) keeps only ASCII, so a host Unicode value reaches
/// Python without its other characters, and lowering leaves text unchanged.
class IKorStrSupport : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorStrSupport";
    /// Slot 0: converts host multibyte text to wide units; returns the unit count.
    virtual int32_t toWideChar(const char* text, KorWChar* out, int32_t capacity) = 0;
    /// Slot 1: the host's multibyte form of `text` (null for an empty text);
    /// the returned string is the caller's, which releases it.
    virtual KorCString toMultiByte(const KorWChar* text) = 0;
    /// Slot 2: the host's code page number.
    virtual int32_t codePage() = 0;
    /// Slots 3 to 7: comparisons and classification of wide text.
    virtual int32_t compare(const KorWChar* a, const KorWChar* b) = 0;
    virtual int32_t compareNoCase(const KorWChar* a, const KorWChar* b) = 0;
    virtual bool isAlpha(KorWChar c) = 0;
    virtual bool isDigit(KorWChar c) = 0;
    virtual void toUpperInPlace(KorWChar* text) = 0;
    /// Slot 8: lowers a terminated run of units in place (the caller's
    /// buffer, lent for the call). Used only when getService gave a non-zero
    /// status.
    virtual void toLowerInPlace(KorWChar* text) = 0;
};
