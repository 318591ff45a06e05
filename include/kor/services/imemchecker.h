// imemchecker.h - memory figures supplied by the host.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

class IMemChecker : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IMemChecker";
    /// Slot 0: true when the checker supplies figures.
    virtual bool memoryAvailable() = 0;
    /// Slot 1: free and total physical memory and swap, divided by `divisor`.
    virtual int32_t memoryFigures(int64_t* free, int64_t* total, int64_t* swapFree,
                                  int64_t* swapTotal, int32_t divisor) = 0;
};
