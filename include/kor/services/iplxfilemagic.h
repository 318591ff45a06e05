// iplxfilemagic.h - record tags of the host's binary files.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

/// Needed to save or load a parameter record (IKorPersistable of the ID
/// parameters): looked up by the first record saved or loaded through a
/// stream, whose tag the stream keeps for the records after it. Without
/// it, or when it gives a tag wider than 24 bits, save and load return
/// false; any tag within 24 bits, 0 included, is the host's choice.
class IPlxFileMagic : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IPlxFileMagic";
    /// Slot 0: the 24-bit record tag for a qualified class name.
    virtual uint32_t magicFor(const char* qualifiedName) = 0;
};
