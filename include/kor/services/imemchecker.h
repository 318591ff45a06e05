// imemchecker.h - memory figures supplied by the host.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

/// Optional: the memory figures of "memory.log", written when memory runs
/// out; looked up again while missing, then held until unload. Without it
/// (or when memoryAvailable() is false) the operating system's figures are
/// used.
class IMemChecker : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IMemChecker";
    /// Slot 0: true when the checker supplies figures.
    virtual bool memoryAvailable() = 0;
    /// Slot 1: free and total physical memory and swap, divided by `divisor`,
    /// into the caller's four outputs; the status is not examined.
    virtual int32_t memoryFigures(int64_t* free, int64_t* total, int64_t* swapFree, int64_t* swapTotal,
                                  int32_t divisor) = 0;
};
