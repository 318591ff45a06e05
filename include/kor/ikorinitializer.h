// ikorinitializer.h - a start-up hook the host calls once.
#pragma once

#include "kor/korobject.h"

class IKorInitializer : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorInitializer";
    /// Slot 0: runs the hook.
    virtual void initialize() = 0;
};
