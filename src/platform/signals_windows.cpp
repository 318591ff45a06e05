// signals_windows.cpp - the interrupt key and thread wakes on Windows.
//
// The interrupt key is the console's Ctrl-C, which the system reports on a
// thread of its own (SetConsoleCtrlHandler); so no thread ever needs the key
// kept away from it. A wake cancels the thread's pending synchronous I/O (a
// read of a pipe or a console then fails as aborted) and queues it a no-op
// call, which ends an alertable wait, platformSleepUntilWoken's among them.
// A queued call waits for the thread's next alertable wait, so a wake sent
// just before such a sleep still ends it. Waits that are not alertable (a
// plain Sleep, a wait on an event) go on to their end, and Winsock offers no
// way to cancel another thread's blocking select.
#include "kor/platform/signals.h"

#include <windows.h>
#include <io.h>

#include <csignal>
#include <cstring>

namespace {

void (*gInterruptHandler)() = nullptr;

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (gInterruptHandler) gInterruptHandler();
    return TRUE;
}

void CALLBACK noWork(ULONG_PTR) {}

using SignalHandler = void (*)(int);
static_assert(sizeof(SignalHandler) <= sizeof(PlatformInterruptKeyState::storage), "the saved disposition must fit");

}  // namespace

uintptr_t platformCurrentThread() { return static_cast<uintptr_t>(GetCurrentThreadId()); }

void platformPrepareThreadWake() {}
void platformReleaseThreadWake() {}

void platformWakeThread(uintptr_t thread) {
    if (!thread) return;
    HANDLE handle = OpenThread(THREAD_TERMINATE | THREAD_SET_CONTEXT, FALSE, static_cast<DWORD>(thread));
    if (!handle) return;
    CancelSynchronousIo(handle);
    QueueUserAPC(noWork, handle, 0);
    CloseHandle(handle);
}

bool platformSleepUntilWoken(double seconds) {
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds >= 1.0)) return false;
    // INFINITE itself would never end.
    const DWORD longest = INFINITE - 1;
    const DWORD wait = milliseconds >= static_cast<double>(longest) ? longest : static_cast<DWORD>(milliseconds);
    return SleepEx(wait, TRUE) == WAIT_IO_COMPLETION;
}

bool platformCatchInterruptKey(void (*handler)()) {
    gInterruptHandler = handler;
    return SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}

// The runtime library's own disposition of SIGINT, which the Python runtime
// takes over with signal().
PlatformInterruptKeyState platformSaveInterruptKey() {
    PlatformInterruptKeyState state;
    const SignalHandler current = std::signal(SIGINT, SIG_DFL);
    if (current != SIG_ERR) {
        std::signal(SIGINT, current);
        std::memcpy(state.storage, &current, sizeof current);
        state.saved = true;
    }
    return state;
}

void platformRestoreInterruptKey(const PlatformInterruptKeyState& state) {
    if (!state.saved) return;
    SignalHandler saved;
    std::memcpy(&saved, state.storage, sizeof saved);
    std::signal(SIGINT, saved);
}

void platformWriteStderrNow(const char* text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (!err || err == INVALID_HANDLE_VALUE) return;
    DWORD left = static_cast<DWORD>(std::strlen(text));
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(err, text, left, &written, nullptr) || written == 0) return;
        text += written;
        left -= written;
    }
}

void platformExitNow(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));
}

// A console, not merely a character device (the runtime's _isatty also
// says yes to NUL).
bool platformIsTerminal(int fd) {
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

void platformBlockInterruptKey() {}
