// ikorinitializer.h - a start-up hook the host calls once.
#pragma once

#include "kor/korobject.h"

/// PythonInitializer: a new object per request (count 0). initialize()
/// registers the interpreter's application states with "IDataStore" (none
/// without it); call it before making the interpreter.
class IKorInitializer : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorInitializer";
    /// Slot 0: runs the hook.
    virtual void initialize() = 0;
};
