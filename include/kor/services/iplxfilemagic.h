// iplxfilemagic.h - record tags of the host's binary files.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

class IPlxFileMagic : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IPlxFileMagic";
    /// Slot 0: the 24-bit record tag for a qualified class name.
    virtual uint32_t magicFor(const char* qualifiedName) = 0;
};
