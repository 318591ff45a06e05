// memory_services.cpp - the host's memory manager and memory checker.
#include "memory_services.h"

// Gives out preset answers in place of real memory management. releaseMemory() counts the call and
// runs the hook before testing the remaining successes, so both happen on refused calls too;
// memoryFigures() treats a divisor below 1 as 1.
bool HostMemoryManager::releaseMemory() {
    ++releaseCalls_;
    if (releaseHook_) releaseHook_();
    if (releasesLeft_ <= 0) return false;
    --releasesLeft_;
    return true;
}

int32_t HostMemChecker::memoryFigures(int64_t* free, int64_t* total, int64_t* swapFree, int64_t* swapTotal,
                                      int32_t divisor) {
    lastDivisor_ = divisor;
    const int64_t by = divisor > 0 ? divisor : 1;
    *free = figures_.free / by;
    *total = figures_.total / by;
    *swapFree = figures_.swapFree / by;
    *swapTotal = figures_.swapTotal / by;
    return status_;
}
