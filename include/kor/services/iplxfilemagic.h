// iplxfilemagic.h - record tags of the host's binary files.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

/// Needed to save or load a parameter record (IKorPersistable of the ID
/// parameters), looked up at each one: without it, or when it gives 0 or a
/// tag wider than 24 bits, save and load return false.
class IPlxFileMagic : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IPlxFileMagic";
    /// Slot 0: the 24-bit record tag for a qualified class name.
    virtual uint32_t magicFor(const char* qualifiedName) = 0;
};
