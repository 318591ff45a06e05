// plxpressure.cpp - the handlers of memory pressure, and the end of every
// allocation that cannot be served.
#include "memory/plxpressure.h"

#include <cstdlib>

#include "platform/system.h"

namespace {

void* noManager() { return nullptr; }
bool noRelease(void*) { return false; }
bool noSwapFileName(KorWChar*, int32_t) { return false; }
void noReport(uint64_t) {}

// Without the text layer there is no translation: the notice goes out as
// written.
bool untranslatedNotice(int32_t code) {
    if (!plxNoticeShown(code)) return false;
    KorWChar message[256];
    int32_t n = 0;
    for (const char* p = kPlxOutOfMemoryMessage; *p && n < 255; ++p)
        message[n++] = static_cast<unsigned char>(*p);
    message[n] = 0;
    platformMessageBoxW(nullptr, message, kPlxOutOfMemoryCaption, kMessageBoxOk);
    return false;
}

constexpr PlxPressureHandlers kDefaults = {noManager, noRelease, noSwapFileName, noReport,
                                           untranslatedNotice};
PlxPressureHandlers gHandlers = kDefaults;

template <typename F>
void take(F* into, F from) {
    if (from) *into = from;
}

}  // namespace

void plxSetPressureHandlers(const PlxPressureHandlers& handlers) {
    gHandlers = kDefaults;
    take(&gHandlers.memoryManager, handlers.memoryManager);
    take(&gHandlers.releaseMemory, handlers.releaseMemory);
    take(&gHandlers.swapFileName, handlers.swapFileName);
    take(&gHandlers.memoryReport, handlers.memoryReport);
    take(&gHandlers.outOfMemory, handlers.outOfMemory);
}

const PlxPressureHandlers& plxPressureHandlers() { return gHandlers; }
const PlxPressureHandlers& plxDefaultPressureHandlers() { return kDefaults; }

void plxExhausted(uint64_t attemptedBytes, int32_t code) {
    // The report and the notice take a few small blocks themselves. When even
    // those cannot be had, the allocation that failed inside them ends the
    // process at once instead of starting another report.
    static bool reporting = false;
    if (!reporting) {
        reporting = true;
        gHandlers.memoryReport(attemptedBytes);
        gHandlers.outOfMemory(code);  // always false: the process may not carry on
    }
    std::exit(-1);
}
