// korclassfactory.h - creation of a component's classes by class ID.
#pragma once

#include <cstdint>

#include "kor/korid.h"
#include "kor/korobject.h"

/// A plain class, not an IKorUnknown: the plug-in's one class factory, which
/// a host reaches through the component (IKorComponent, IKorCompInternal).
class IKorClassFactory {
public:
    virtual ~IKorClassFactory() = default;
    /// 0 for an unregistered ID (`*out` untouched), 1 for a new object (count
    /// 0: the caller takes the first reference), 2 for the shared singleton
    /// (the factory holds a reference of its own, given back at unload when
    /// nobody else holds the object; take one to keep it).
    virtual int32_t createInstance(const KorID& classID, IKorUnknown** out) = 0;
    virtual int32_t classCount() = 0;
    /// One cursor per process, replaced by every firstClass; nextClass
    /// before any firstClass gives false.
    virtual bool firstClass(KorID& id) = 0;
    virtual bool nextClass(KorID& id) = 0;
    /// The class name registered for `classID` (static text of the plug-in,
    /// valid until unload), or null.
    virtual const char* classNameOf(const KorID& classID) = 0;
};
