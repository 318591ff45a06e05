// korclassfactory.h - creation of a component's classes by class ID.
#pragma once

#include <cstdint>

#include "kor/korid.h"
#include "kor/korobject.h"

/// A plain class, not an IKorUnknown.
class IKorClassFactory {
public:
    virtual ~IKorClassFactory() = default;
    /// 0 for an unregistered ID (`*out` untouched), 1 for a new object, 2 for
    /// the shared singleton.
    virtual int32_t createInstance(const KorID& classID, IKorUnknown** out) = 0;
    virtual int32_t classCount() = 0;
    virtual bool firstClass(KorID& id) = 0;
    virtual bool nextClass(KorID& id) = 0;
    /// The class name registered for `classID`, or null.
    virtual const char* classNameOf(const KorID& classID) = 0;
};
