// ikormmanager.h - the host's memory manager; counts are in 24 KiB units.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

namespace KorMM {

/// Optional: looked up once, at the first allocation that fails, and held
/// until unload. It is asked to give memory back before guarded allocation
/// gives up (and the process ends), and its counts go into "memory.log";
/// without it a failed allocation goes straight on to the swap file or the
/// end of the process.
class IKorMManager : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorMManager";
    virtual int32_t managerSlot0() = 0;
    virtual int32_t managerSlot1() = 0;
    virtual int32_t managerSlot2() = 0;
    /// Slot 3: true when memory was given back and an allocation may be retried.
    virtual bool releaseMemory() = 0;
    virtual int32_t managerSlot4() = 0;
    virtual int32_t managerSlot5() = 0;
    virtual int32_t managerSlot6() = 0;
    virtual int32_t managerSlot7() = 0;
    virtual int32_t managerSlot8() = 0;
    virtual int32_t managerSlot9() = 0;
    virtual int32_t coreLimit() = 0;
    virtual int32_t swapLimit() = 0;
    virtual int32_t swapNow() = 0;
    virtual int32_t managerSlot13() = 0;
    virtual int32_t managerSlot14() = 0;
    virtual int32_t managerSlot15() = 0;
    virtual int32_t managerSlot16() = 0;
    /// Slot 17: core memory in use.
    virtual int32_t coreNow() = 0;
};

}  // namespace KorMM
