// plxhostmemory.cpp - the host's memory manager, the memory figures (from the
// host's memory checker or the operating system), and the pressure handlers
// that hand all of this down to guarded allocation.
#include <algorithm>
#include <cstring>
#include <new>

#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/imemchecker.h"
#include "memory_report/plxmemory.h"
#include "platform/system.h"

namespace {

struct HostMemoryStatics {
    SPtr<KorMM::IKorMManager> managerService;
    KorMM::IKorMManager* manager = nullptr;
    bool managerLooked = false;
    SPtr<IMemChecker> checker;
};

// Created on first use and never destroyed: guarded allocation may still
// ask for the manager while the library's statics are being destroyed (a
// pool that empties the threads' caches at unload, with memory short). The
// services go back through plxReleaseMemoryStatics, never from an exit
// handler.
HostMemoryStatics& hostMemoryStatics() {
    alignas(HostMemoryStatics) static unsigned char storage[sizeof(HostMemoryStatics)];
    static HostMemoryStatics* const statics = new (storage) HostMemoryStatics();
    return *statics;
}

// a - b, or 0 when b is the larger: the address space may be smaller than
// physical memory (a process under a limit), which leaves no room for swap.
uint64_t lessOrZero(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

void* managerHandle() { return plxMemoryManager(); }

bool releaseThrough(void* manager) { return static_cast<KorMM::IKorMManager*>(manager)->releaseMemory(); }

bool swapFileUnits(KorWChar* out, int32_t capacity) {
    KorWString name;
    plxSwapFileName(name);
    const int32_t length = name.length();
    if (length >= capacity) return false;
    std::memcpy(out, name.wide(), sizeof(KorWChar) * static_cast<size_t>(length));
    out[length] = 0;
    return true;
}

}  // namespace

KorMM::IKorMManager* plxMemoryManager() {
    HostMemoryStatics& statics = hostMemoryStatics();
    if (!statics.managerLooked) {
        statics.managerLooked = true;
        statics.managerService.acquire();
        statics.manager = statics.managerService.get();
    }
    return statics.manager;
}

int32_t plxSystemMemory(int64_t* free, int64_t* total, int64_t* swapFree, int64_t* swapTotal) {
    SPtr<IMemChecker>& checker = hostMemoryStatics().checker;
    if (!checker) checker.acquire();
    if (checker && checker->memoryAvailable()) return checker->memoryFigures(free, total, swapFree, swapTotal, 1024);

    PlatformMemoryStatus status;
    if (!platformGlobalMemoryStatusEx(&status)) return -1;
    const uint64_t swapTotalBytes = std::min(status.totalPageFile, lessOrZero(status.totalVirtual, status.totalPhys));
    const uint64_t swapFreeBytes =
        std::min({status.availPageFile, lessOrZero(status.availVirtual, status.availPhys), swapTotalBytes});
    *free = static_cast<int64_t>(status.availPhys / 1024);
    *total = static_cast<int64_t>(status.totalPhys / 1024);
    *swapFree = static_cast<int64_t>(swapFreeBytes / 1024);
    *swapTotal = static_cast<int64_t>(swapTotalBytes / 1024);
    return 0;
}

void plxReleaseMemoryStatics() {
    HostMemoryStatics& statics = hostMemoryStatics();
    statics.managerService.reset();
    statics.manager = nullptr;
    statics.managerLooked = false;
    statics.checker.reset();
}

void plxInstallPressureHandlers() {
    plxSetPressureHandlers({managerHandle, releaseThrough, swapFileUnits, plxMemoryReport, plxOutOfMemory});
}
