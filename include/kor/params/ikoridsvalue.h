// ikoridsvalue.h - a value holding an ordered list of identifiers.
#pragma once

#include "kor/korid.h"
#include "kor/korobject.h"

class IKorIDsValue : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorIDsValue";
    /// Slot 0: the held list; its identifiers are slots 1 to count.
    virtual KorIDList& ids() = 0;
    /// Slot 1: replaces the held list's contents by a copy of `ids`.
    virtual void setIDs(const KorIDList& ids) = 0;
};
