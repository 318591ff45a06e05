// plxpressure.cpp - the handlers of memory pressure, and the end of every
// allocation that cannot be served.
#include "memory/plxpressure.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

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
    for (const char* p = kPlxOutOfMemoryMessage; *p && n < 255; ++p) message[n++] = static_cast<unsigned char>(*p);
    message[n] = 0;
    platformMessageBoxW(nullptr, message, kPlxOutOfMemoryCaption, kMessageBoxOk);
    return false;
}

constexpr PlxPressureHandlers kDefaults = {noManager, noRelease, noSwapFileName, noReport, untranslatedNotice};
PlxPressureHandlers gHandlers = kDefaults;

template <typename F>
void take(F* into, F from) {
    if (from) *into = from;
}

}  // namespace

void plxSetPressureHandlers(const PlxPressureHandlers& handlers) {
    plxHoldReserve();
    gHandlers = kDefaults;
    take(&gHandlers.memoryManager, handlers.memoryManager);
    take(&gHandlers.releaseMemory, handlers.releaseMemory);
    take(&gHandlers.swapFileName, handlers.swapFileName);
    take(&gHandlers.memoryReport, handlers.memoryReport);
    take(&gHandlers.outOfMemory, handlers.outOfMemory);
}

const PlxPressureHandlers& plxPressureHandlers() { return gHandlers; }
const PlxPressureHandlers& plxDefaultPressureHandlers() { return kDefaults; }

namespace {

// The reserve: a block taken while memory is plentiful and given back when
// it has run out, so that the report and the notice find the few small
// blocks they need (the log's path, the host's answers, the translation).
// Constant-initialised: it may be asked for before any static constructor.
void* gReserve = nullptr;

// Gives the reserve back when the module is unloaded or the process ends.
struct ReserveRelease {
    ~ReserveRelease() { plxDropReserve(); }
};

// How far the end of the process has come. The report and the notice may
// themselves run out of memory (a nested call on the same thread), and then
// the end goes on with the next step instead of starting again; an
// allocation that fails after both ends the process at once.
enum class Ending : int { kNotYet, kReporting, kNotifying, kExiting };
thread_local Ending tEnding = Ending::kNotYet;
// Whether some thread has begun the end; another thread that runs out of
// memory meanwhile waits for that one to end the process.
std::atomic<bool> gEndClaimed{false};

[[noreturn]] void endAtOnce() { std::_Exit(-1); }

// Each step is left quietly by an exception: what the host's objects or the
// runtime's operator new throw must not keep the process from its end.
template <typename Step>
void guarded(Step step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

void plxHoldReserve() {
    static ReserveRelease release;
    // The runtime's own heap, whatever a test has put in the table: the
    // reserve stands for real memory.
    if (!gReserve) gReserve = std::malloc(kPlxReserveBytes);
}

void plxDropReserve() {
    if (!gReserve) return;
    std::free(gReserve);
    gReserve = nullptr;
}

bool plxReserveHeld() { return gReserve != nullptr; }

void plxExhausted(uint64_t attemptedBytes, int32_t code) {
    if (tEnding == Ending::kNotYet && gEndClaimed.exchange(true)) {
        // Another thread ends the process; its exit ends this thread too.
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    switch (tEnding) {
        case Ending::kNotYet:
            tEnding = Ending::kReporting;
            plxDropReserve();
            guarded([&] { gHandlers.memoryReport(attemptedBytes); });
            [[fallthrough]];
        case Ending::kReporting:
            // Also when the report itself ran out of memory: the user is still
            // told, and memory.log is as far as it got (nothing is written
            // before its text is whole).
            tEnding = Ending::kNotifying;
            guarded([&] { gHandlers.outOfMemory(code); });  // always false: no carrying on
            break;
        case Ending::kNotifying:
            // The notice ran out of memory on its way (its translation, the
            // host's services): it goes out as written, which takes no memory.
            tEnding = Ending::kExiting;
            guarded([&] { kDefaults.outOfMemory(code); });
            break;
        case Ending::kExiting:
            endAtOnce();
    }
    tEnding = Ending::kExiting;
    // The process's teardown (exit handlers, static destructors) may ask for
    // memory that is not there either: from here a failed request ends the
    // process at once, with the same status.
    std::set_new_handler(endAtOnce);
    std::exit(-1);
}
