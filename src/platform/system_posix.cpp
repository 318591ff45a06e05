// system_posix.cpp - memory figures, counter, process ID and the message box
// stand-in on Linux.
//
// Which Linux figure stands for which Windows one:
//   totalPhys      MemTotal of /proc/meminfo (sysinfo's totalram without it)
//   availPhys      MemAvailable of /proc/meminfo (sysinfo's freeram plus
//                  bufferram on kernels that lack it)
//   totalPageFile  Windows' commit limit, physical memory plus page files:
//                  MemTotal + SwapTotal
//   availPageFile  what may still be committed: MemAvailable + SwapFree
//   totalVirtual   the process's address-space limit (RLIMIT_AS), or the
//                  whole user address space (128 TiB) while it is unlimited
//   availVirtual   totalVirtual minus the address space in use (the first
//                  figure of /proc/self/statm, in pages), never below 0
//   availExtendedVirtual  0, as Windows always reports
//   memoryLoad     the percentage of physical memory not available
// Everything is read into buffers on the stack: the caller may be out of heap.
#include "platform/system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "kor/korutf8.h"
#include "kor/platform/fileio.h"

namespace {

constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

// Reads a small /proc file into `buffer` (NUL-terminated); false when it
// cannot be read.
bool readProcFile(const char* path, char* buffer, size_t size) {
    PlatformFileCalls& calls = platformFileCalls();
    const int fd = calls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd == -1) return false;
    size_t used = 0;
    while (used + 1 < size) {
        const int64_t n = calls.read(fd, buffer + used, size - 1 - used);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    calls.close(fd);
    buffer[used] = '\0';
    return used > 0;
}

uint64_t parseNumber(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    return value;
}

// The figure of a "Key:   123 kB" line of /proc/meminfo, in bytes; false
// when the key is missing.
bool meminfoBytes(const char* meminfo, const char* key, uint64_t* bytes) {
    const size_t keyLength = std::strlen(key);
    for (const char* line = meminfo; *line;) {
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            *bytes = parseNumber(line + keyLength + 1) * 1024;
            return true;
        }
        const char* next = std::strchr(line, '\n');
        if (!next) break;
        line = next + 1;
    }
    return false;
}

uint64_t addressSpaceLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUserAddressSpace;
    return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t addressSpaceInUse() {
    char statm[256];
    if (!readProcFile("/proc/self/statm", statm, sizeof statm)) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    return parseNumber(statm) * static_cast<uint64_t>(page > 0 ? page : 4096);
}

bool systemMemoryStatus(PlatformMemoryStatus* status) {
    struct sysinfo info;
    if (::sysinfo(&info) != 0) return false;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    uint64_t totalPhys = info.totalram * unit;
    uint64_t availPhys = (info.freeram + info.bufferram) * unit;
    uint64_t totalSwap = info.totalswap * unit;
    uint64_t freeSwap = info.freeswap * unit;

    char meminfo[8192];
    if (readProcFile("/proc/meminfo", meminfo, sizeof meminfo)) {
        meminfoBytes(meminfo, "MemTotal", &totalPhys);
        meminfoBytes(meminfo, "MemAvailable", &availPhys);
        meminfoBytes(meminfo, "SwapTotal", &totalSwap);
        meminfoBytes(meminfo, "SwapFree", &freeSwap);
    }
    if (availPhys > totalPhys) availPhys = totalPhys;

    PlatformMemoryStatus figures;
    figures.totalPhys = totalPhys;
    figures.availPhys = availPhys;
    figures.totalPageFile = totalPhys + totalSwap;
    figures.availPageFile = availPhys + freeSwap;
    figures.totalVirtual = addressSpaceLimit();
    const uint64_t inUse = addressSpaceInUse();
    figures.availVirtual = inUse < figures.totalVirtual ? figures.totalVirtual - inUse : 0;
    figures.availExtendedVirtual = 0;
    figures.memoryLoad = totalPhys ? static_cast<uint32_t>((totalPhys - availPhys) * 100 / totalPhys) : 0;
    *status = figures;
    return true;
}

int64_t systemPerformanceCounter() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t systemProcessId() { return static_cast<uint32_t>(::getpid()); }

constexpr PlatformSystemCalls kDefaultCalls = {systemMemoryStatus, systemPerformanceCounter, systemProcessId};
PlatformSystemCalls gCalls = kDefaultCalls;

void writeAll(const char* bytes, size_t count) { platformWriteAll(2, bytes, count); }

// Writes UTF-16 text to standard error as UTF-8, a piece at a time through
// a buffer on the stack; a lone surrogate becomes U+FFFD.
void writeUtf16(const KorWChar* text) {
    if (!text) return;
    size_t length = 0;
    while (text[length]) ++length;
    constexpr size_t kPiece = 256;
    char bytes[korUtf8Capacity(kPiece)];
    for (size_t at = 0; at < length;) {
        size_t count = length - at < kPiece ? length - at : kPiece;
        // A surrogate pair stays in one piece.
        if (at + count < length && korIsHighSurrogate(text[at + count - 1])) --count;
        writeAll(bytes, korUtf16ToUtf8(text + at, count, bytes, KorUtfPolicy::kReplace));
        at += count;
    }
}

}  // namespace

PlatformSystemCalls& platformSystemCalls() { return gCalls; }
const PlatformSystemCalls& platformDefaultSystemCalls() { return kDefaultCalls; }

bool platformGlobalMemoryStatusEx(PlatformMemoryStatus* status) { return gCalls.memoryStatus(status); }

int64_t platformQueryPerformanceCounter() { return gCalls.performanceCounter(); }

uint32_t platformGetCurrentProcessId() { return gCalls.processId(); }

int32_t platformMessageBoxW(const void*, const KorWChar* text, const KorWChar* caption, uint32_t) {
    writeUtf16(caption);
    writeAll("\n", 1);
    writeUtf16(text);
    writeAll("\n", 1);
    return kMessageBoxAnswerOk;
}
