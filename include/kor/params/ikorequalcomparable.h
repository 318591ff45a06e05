// ikorequalcomparable.h - comparison of two objects of one class by value.
#pragma once

#include "kor/korobject.h"

class IKorEqualComparable : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorEqualComparable";
    /// Slot 0: same class and equal value. Only the IKorUnknown part of
    /// `other` is used; null is never equal.
    virtual bool isEqual(IKorUnknown* other) = 0;
};
