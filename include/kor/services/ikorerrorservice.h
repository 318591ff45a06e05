// ikorerrorservice.h - the host's error reporting.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"

class KorWString;

class IKorErrorService : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorErrorService";
    /// Slot 0: the number of errors reported so far.
    virtual int32_t errorCount() = 0;
    /// Slot 1: forgets the errors reported so far.
    virtual void clearErrors() = 0;
    /// Slot 2: shows `message` at `*level` with the detail text `*detail`.
    virtual void reportError(const KorWString& message, const int32_t* level,
                             const KorCString* detail) = 0;
};
