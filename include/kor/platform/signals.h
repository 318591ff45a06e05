// signals.h - what the system needs of the platform's signals: waking a
// thread out of a blocking call, catching the user's interrupt key, and the
// few calls that are safe inside a signal handler.
//
// Everything marked "signal-safe" may be called from a signal handler.
#pragma once

#include <cstdint>

/// The calling thread, as platformWakeThread() names it.
uintptr_t platformCurrentThread();

/// Makes platformWakeThread() work; idempotent, and cheap after the first
/// call. Call it on an ordinary thread before any wake is sent. On POSIX
/// the wake is SIGURG: a handler the host had for it keeps getting every
/// SIGURG that is not a wake.
void platformPrepareThreadWake();
/// Gives back what the process had before platformPrepareThreadWake (a
/// module that installed the wake calls it before its code goes away).
void platformReleaseThreadWake();

/// Makes a blocking call of `thread` (sleep, select, read) return early as
/// interrupted, without any other effect on it. Signal-safe; `thread` must
/// be alive.
void platformWakeThread(uintptr_t thread);

/// Sleeps for `seconds`, or less when platformWakeThread() reaches the
/// calling thread meanwhile: true then, false when the time ran out. A wake
/// sent shortly before the call may or may not end it, and a true may come
/// from an older wake: the caller looks for what the wake announces (before
/// and after) and sleeps on when there is nothing.
bool platformSleepUntilWoken(double seconds);

/// Calls `handler` on each press of the interrupt key (SIGINT), on whatever
/// thread the platform picks; blocking calls of that thread return early as
/// interrupted. False when the handler could not be installed.
bool platformCatchInterruptKey(void (*handler)());

/// The disposition of the interrupt key at the time of the call, so that a
/// library that takes it over (the Python runtime does) can give it back.
struct PlatformInterruptKeyState {
    bool saved = false;
    unsigned char storage[160];
};
PlatformInterruptKeyState platformSaveInterruptKey();
void platformRestoreInterruptKey(const PlatformInterruptKeyState& state);

/// Writes `text` to standard error at once, unbuffered. Signal-safe.
void platformWriteStderrNow(const char* text);

/// Ends the process at once with `code`: no exit handlers, no flushing.
/// Signal-safe.
[[noreturn]] void platformExitNow(int code);

/// Whether descriptor `fd` is a terminal.
bool platformIsTerminal(int fd);

/// Keeps the interrupt key away from the calling thread (a helper thread
/// that must not take the user's Ctrl-C from the thread that acts on it).
void platformBlockInterruptKey();
