// system_windows.cpp - memory figures, counter, process ID and the message
// box on Windows: GlobalMemoryStatusEx, QueryPerformanceCounter,
// GetCurrentProcessId and MessageBoxW.
//
// The counter is the system's own (in units of QueryPerformanceFrequency),
// as the swap-file names take its low 32 bits. The message box is shown
// unless the environment variable KOR_NO_MESSAGE_BOX is set to something
// other than "0": tests, and Wine without a display, get the caption and the
// text on standard error instead, as on the other side, and OK at once.
// Nothing here takes memory from the heap.
#include "platform/system.h"

#include <windows.h>

namespace {

bool systemMemoryStatus(PlatformMemoryStatus* status) {
    MEMORYSTATUSEX figures;
    figures.dwLength = sizeof figures;
    if (!GlobalMemoryStatusEx(&figures)) return false;
    status->memoryLoad = figures.dwMemoryLoad;
    status->totalPhys = figures.ullTotalPhys;
    status->availPhys = figures.ullAvailPhys;
    status->totalPageFile = figures.ullTotalPageFile;
    status->availPageFile = figures.ullAvailPageFile;
    status->totalVirtual = figures.ullTotalVirtual;
    status->availVirtual = figures.ullAvailVirtual;
    status->availExtendedVirtual = figures.ullAvailExtendedVirtual;
    return true;
}

int64_t systemPerformanceCounter() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

uint32_t systemProcessId() { return GetCurrentProcessId(); }

constexpr PlatformSystemCalls kDefaultCalls = {systemMemoryStatus, systemPerformanceCounter, systemProcessId};
PlatformSystemCalls gCalls = kDefaultCalls;

bool messageBoxSwitchedOff() {
    wchar_t value[8];
    const DWORD n = GetEnvironmentVariableW(L"KOR_NO_MESSAGE_BOX", value, 8);
    return n > 0 && n < 8 && !(n == 1 && value[0] == L'0');
}

const wchar_t* asWide(const KorWChar* text) {
    static const wchar_t kEmpty[1] = {0};
    return text ? reinterpret_cast<const wchar_t*>(text) : kEmpty;
}

// UTF-8 of `text` to standard error, through a stack buffer.
void writeToStderr(const wchar_t* text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == INVALID_HANDLE_VALUE || !err) return;
    char buffer[512];
    const wchar_t* p = text;
    while (*p) {
        int units = 0;
        while (p[units] && units < 120) ++units;
        // A pair is never split between two pieces.
        if (units == 120 && p[units - 1] >= 0xD800 && p[units - 1] < 0xDC00) --units;
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, p, units, buffer, sizeof buffer, nullptr, nullptr);
        DWORD written = 0;
        if (bytes > 0) WriteFile(err, buffer, static_cast<DWORD>(bytes), &written, nullptr);
        p += units;
    }
    DWORD written = 0;
    WriteFile(err, "\n", 1, &written, nullptr);
}

}  // namespace

PlatformSystemCalls& platformSystemCalls() { return gCalls; }
const PlatformSystemCalls& platformDefaultSystemCalls() { return kDefaultCalls; }

bool platformGlobalMemoryStatusEx(PlatformMemoryStatus* status) { return gCalls.memoryStatus(status); }

int64_t platformQueryPerformanceCounter() { return gCalls.performanceCounter(); }

uint32_t platformGetCurrentProcessId() { return gCalls.processId(); }

int32_t platformMessageBoxW(const void* owner, const KorWChar* text, const KorWChar* caption, uint32_t type) {
    if (messageBoxSwitchedOff()) {
        writeToStderr(asWide(caption));
        writeToStderr(asWide(text));
        return kMessageBoxAnswerOk;
    }
    return MessageBoxW(static_cast<HWND>(const_cast<void*>(owner)), asWide(text), asWide(caption), type);
}
