// plxmemory.h - what guarded allocation does when memory runs short, as far
// as it needs the host: its memory manager, the swap-file name, the memory
// report and the out-of-memory notice.
//
// Guarded allocation itself lies below the object model; these are installed
// as its pressure handlers by plxInstallPressureHandlers(), a load step.
#pragma once

#include <cstdint>

#include "kor/services/ikormmanager.h"
#include "memory/plxpressure.h"

class KorWString;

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
/// be opened is skipped. The text is made in a buffer of its own and written
/// in one go; only the log's path takes memory from the heap.
void plxMemoryReport(uint64_t attemptedBytes);

/// Free and total physical memory and swap in KiB, from the host's memory
/// checker or else the operating system. 0, the checker's status, or -1 when
/// the system cannot tell (the outputs are then unchanged).
int32_t plxSystemMemory(int64_t* free, int64_t* total, int64_t* swapFree, int64_t* swapTotal);

/// Makes the functions above guarded allocation's pressure handlers.
void plxInstallPressureHandlers();

/// Drops the manager and checker references, as at unload; the next call
/// looks them up again.
void plxReleaseMemoryStatics();
