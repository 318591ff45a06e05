// ikorasserthandlercb.h - the host's receiver of failed assertions.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

class IKorAssertHandlerCB : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorAssertHandlerCB";
    /// Slot 0: one failed condition; execution goes on after it returns.
    virtual void onAssert(const char* expression, const char* file, int32_t line) = 0;
};
