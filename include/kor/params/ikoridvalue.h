// ikoridvalue.h - a value holding one identifier.
#pragma once

#include "kor/korid.h"
#include "kor/korobject.h"

class IKorIDValue : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorIDValue";
    /// Slot 0: the held value.
    virtual KorID& id() = 0;
    /// Slot 1: assigns the held value.
    virtual void setID(const KorID& id) = 0;
};
