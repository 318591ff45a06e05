// ikorpersistable.h - an object saved into and loaded from the host's binary
// files as one record.
#pragma once

#include "kor/korfile.h"
#include "kor/korid.h"
#include "kor/korobject.h"

class IKorPersistable : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorPersistable";
    /// Slot 0: writes the record into the stream's current section.
    virtual bool save(KorBinaryOutStream& stream) = 0;
    /// Slot 1: reads one record at the stream's position.
    virtual bool load(KorBinaryInStream& stream) = 0;
    /// Slot 2: the class's type identifier.
    virtual const KorID& typeID() const = 0;
};
