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

#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

// Reads a small /proc file into `buffer` (NUL-terminated); false when it
// cannot be read.
bool readProcFile(const char* path, char* buffer, size_t size) {
    int fd;
    do fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd == -1 && errno == EINTR);
    if (fd == -1) return false;
    size_t used = 0;
    while (used + 1 < size) {
        const ssize_t n = ::read(fd, buffer + used, size - 1 - used);
        if (n == -1 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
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
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUserAddressSpace;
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
    figures.memoryLoad =
        totalPhys ? static_cast<uint32_t>((totalPhys - availPhys) * 100 / totalPhys) : 0;
    *status = figures;
    return true;
}

int64_t systemPerformanceCounter() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t systemProcessId() { return static_cast<uint32_t>(::getpid()); }

constexpr PlatformSystemCalls kDefaultCalls = {systemMemoryStatus, systemPerformanceCounter,
                                               systemProcessId};
PlatformSystemCalls gCalls = kDefaultCalls;

// Collects UTF-8 in a stack buffer and writes it to standard error in pieces.
class StderrWriter {
public:
    ~StderrWriter() { flush(); }

    void put(uint32_t codePoint) {
        if (used_ + 4 > sizeof buffer_) flush();
        if (codePoint < 0x80) {
            buffer_[used_++] = static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            buffer_[used_++] = static_cast<char>(0xC0 | (codePoint >> 6));
            buffer_[used_++] = static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            buffer_[used_++] = static_cast<char>(0xE0 | (codePoint >> 12));
            buffer_[used_++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            buffer_[used_++] = static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            buffer_[used_++] = static_cast<char>(0xF0 | (codePoint >> 18));
            buffer_[used_++] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            buffer_[used_++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            buffer_[used_++] = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }

    // A surrogate pair becomes one character; a lone surrogate becomes U+FFFD.
    void putUtf16(const KorWChar* text) {
        if (!text) return;
        for (const KorWChar* p = text; *p; ++p) {
            uint32_t c = *p;
            if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
                ++p;
            } else if (c >= 0xD800 && c < 0xE000) {
                c = 0xFFFD;
            }
            put(c);
        }
    }

    void flush() {
        size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(2, buffer_ + done, used_ - done);
            if (n == -1 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        used_ = 0;
    }

private:
    char buffer_[512];
    size_t used_ = 0;
};

}  // namespace

PlatformSystemCalls& platformSystemCalls() { return gCalls; }
const PlatformSystemCalls& platformDefaultSystemCalls() { return kDefaultCalls; }

bool platformGlobalMemoryStatusEx(PlatformMemoryStatus* status) {
    return gCalls.memoryStatus(status);
}

int64_t platformQueryPerformanceCounter() { return gCalls.performanceCounter(); }

uint32_t platformGetCurrentProcessId() { return gCalls.processId(); }

int32_t platformMessageBoxW(const void*, const KorWChar* text, const KorWChar* caption,
                            uint32_t) {
    StderrWriter out;
    out.putUtf16(caption);
    out.put('\n');
    out.putUtf16(text);
    out.put('\n');
    return kMessageBoxAnswerOk;
}
