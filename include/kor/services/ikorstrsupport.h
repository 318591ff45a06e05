// ikorstrsupport.h - the host's text conversions.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"
#include "kor/kortypes.h"

class IKorStrSupport : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorStrSupport";
    /// Slot 0: converts host multibyte text to wide units; returns the unit count.
    virtual int32_t toWideChar(const char* text, KorWChar* out, int32_t capacity) = 0;
    /// Slot 1: the host's multibyte form of `text` (null for an empty text);
    /// the caller releases the returned block.
    virtual KorCString toMultiByte(const KorWChar* text) = 0;
    /// Slot 2: the host's code page number.
    virtual int32_t codePage() = 0;
    /// Slots 3 to 7: comparisons and classification of wide text.
    virtual int32_t compare(const KorWChar* a, const KorWChar* b) = 0;
    virtual int32_t compareNoCase(const KorWChar* a, const KorWChar* b) = 0;
    virtual bool isAlpha(KorWChar c) = 0;
    virtual bool isDigit(KorWChar c) = 0;
    virtual void toUpperInPlace(KorWChar* text) = 0;
    /// Slot 8: lowers a terminated run of units in place.
    virtual void toLowerInPlace(KorWChar* text) = 0;
};
