// ikorerrorservice.h - the host's error reporting.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"

class KorWString;

/// Optional: shows the out-of-memory notice when the data store's
/// "Memory/UseErrorService" is non-zero (a message box otherwise; with the
/// setting on and no service, no notice), and the component's test-hook
/// reports (dropped without it).
class IKorErrorService : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorErrorService";
    /// Slot 0: the number of errors reported so far.
    virtual int32_t errorCount() = 0;
    /// Slot 1: forgets the errors reported so far.
    virtual void clearErrors() = 0;
    /// Slot 2: shows `message` at `*level` with the detail text `*detail`;
    /// all three are lent for the call.
    virtual void reportError(const KorWString& message, const int32_t* level, const KorCString* detail) = 0;
};
