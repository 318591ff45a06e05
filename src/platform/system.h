// system.h - the platform's memory figures, high-resolution counter,
// process identity and message box, in the shape of the Windows calls
// GlobalMemoryStatusEx, QueryPerformanceCounter, GetCurrentProcessId and
// MessageBoxW.
//
// None of these allocate from the heap: the out-of-memory path calls them
// when the heap has nothing left.
#pragma once

#include <cstdint>

#include "kor/kortypes.h"

/// The figures of GlobalMemoryStatusEx, all in bytes except the load.
struct PlatformMemoryStatus {
    uint32_t memoryLoad = 0;  // percent of physical memory in use
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0;
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;
    uint64_t availExtendedVirtual = 0;
};

/// The memory figures of the machine and of this process's address space;
/// false (and `*status` unchanged) when they cannot be read.
bool platformGlobalMemoryStatusEx(PlatformMemoryStatus* status);
/// A monotonic counter in nanoseconds (so its frequency is 10^9 per second).
int64_t platformQueryPerformanceCounter();
/// The operating system's identifier of this process.
uint32_t platformGetCurrentProcessId();

/// Message box flags and answers, numbered as Windows numbers them.
enum PlatformMessageBox : uint32_t {
    kMessageBoxOk = 0x0,
    kMessageBoxIconError = 0x10,
    kMessageBoxAnswerOk = 1,
};

/// Tells the user `text` under `caption`. This platform has no message box
/// in a library, so the stand-in writes the caption and the text, as UTF-8,
/// to standard error and answers OK at once. `owner` and `type` are accepted
/// for the Windows signature; null texts count as empty.
int32_t platformMessageBoxW(const void* owner, const KorWChar* text, const KorWChar* caption, uint32_t type);

/// The calls behind the functions above, so that tests can give chosen
/// figures, counters and identifiers, or make the memory query fail.
struct PlatformSystemCalls {
    bool (*memoryStatus)(PlatformMemoryStatus* status);
    int64_t (*performanceCounter)();
    uint32_t (*processId)();
};

/// The table in use; entries may be replaced and must be put back.
PlatformSystemCalls& platformSystemCalls();
/// The table of the real calls.
const PlatformSystemCalls& platformDefaultSystemCalls();
