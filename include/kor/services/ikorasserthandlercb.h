// ikorasserthandlercb.h - the host's receiver of failed assertions.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

/// Optional, but without it a failed check writes the check on standard
/// error and ends the process with exit code 255. Looked up at each check.
class IKorAssertHandlerCB : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorAssertHandlerCB";
    /// Slot 0: one failed condition; the texts are static and only lent.
    /// Execution goes on after it returns.
    virtual void onAssert(const char* expression, const char* file, int32_t line) = 0;
};
