// plxmemory.h - what guarded allocation does when memory runs short: the
// host's memory manager, the swap-file name, the memory report and the
// out-of-memory notice.
#pragma once

#include <cstdint>

#include "kor/services/ikormmanager.h"

class KorWString;

/// Codes of plxOutOfMemory. Codes from -5 to -1 tell the user; others do not.
enum PlxOutOfMemoryCode : int32_t {
    kPlxSwapFileNotCreated = -1,
    kPlxSwapFileNotWritten = -2,
    kPlxSwapFileNotReadBack = -3,
    kPlxMemoryExhausted = -4,
};

/// Bytes one unit of the memory manager's counts stands for (24 KiB).
constexpr int32_t kPlxManagerUnitBytes = 24576;

/// The host's memory manager, looked up on the first call only: a manager the
/// host offers later is not seen. Null when there is none.
KorMM::IKorMManager* plxMemoryManager();

/// `out` becomes the path of a fresh swap file: the host's temp folder
/// followed by "\kor-PID-COUNTER-temp". Returns true.
bool plxSwapFileName(KorWString& out);

/// Tells the user that the application will close (through the host's error
/// service or a message box) for codes -5 to -1. Always false: the caller
/// may not carry on, and ends the process with exit(-1).
bool plxOutOfMemory(int32_t code);

/// Writes memory.log into the host's log folder: the attempted size (0: none
/// given), the system's figures and the memory manager's. A log that cannot
/// be opened is skipped.
void plxMemoryReport(uint64_t attemptedBytes);

/// Free and total physical memory and swap in KiB, from the host's memory
/// checker or else the operating system. 0, the checker's status, or -1 when
/// the system cannot tell (the outputs are then unchanged).
int32_t plxSystemMemory(int64_t* free, int64_t* total, int64_t* swapFree, int64_t* swapTotal);

/// Drops the manager and checker references, as at unload; the next call
/// looks them up again.
void plxReleaseMemoryStatics();

/// The last resort of a growth that realloc cannot serve: the block's
/// curCount elements go out to a swap file, the block is freed, a block of
/// `count` elements is taken and the elements are read back; the tail is
/// zeroed. `manager` (null: none) is asked to release memory while the new
/// block cannot be had. Returns `count`; every failure ends the process.
int32_t plxGrowThroughSwapFile(void** ptr, int32_t elemSize, int32_t curCount, int32_t count,
                               KorMM::IKorMManager* manager);

/// Writes the memory report, tells the user and ends the process with -1.
[[noreturn]] void plxExhausted(uint64_t attemptedBytes, int32_t code);
