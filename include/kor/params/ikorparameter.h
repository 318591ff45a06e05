// ikorparameter.h - a model feature's parameter: one typed value that can be
// copied and told apart by its type identifier.
#pragma once

#include "kor/korid.h"
#include "kor/korobject.h"

class IKorParameter : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorParameter";
    /// Slot 0: always true for the parameters of this library.
    virtual bool flag0() = 0;
    /// Slot 1: always false for the parameters of this library.
    virtual bool flag1() = 0;
    /// Slot 2: the fixed type identifier of the concrete class.
    virtual const KorID& typeID() const = 0;
    /// Slot 3: a new object of the same class holding a copy of the value,
    /// reference count 0; null when no memory was available.
    virtual IKorParameter* clone() = 0;
};
