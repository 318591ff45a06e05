// msvc_host_system.h - what the MSVC-ABI test host asks of Windows, through
// kernel32 alone (the host has no C runtime): output, the process heap,
// libraries, files, threads, child processes and the report of a fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsys {

/// A path or file name of at most kMaxUnits units, terminated.
struct Path {
    static constexpr int kMaxUnits = 1024;
    char16_t units[kMaxUnits + 1] = {};
    int length = 0;

    void append(const char16_t* text);
    void append(const char* ascii);
    /// Appends a separator unless the path is empty or ends with one.
    void appendSeparator();
};

/// Writes bytes to standard output.
void write(const char* text, size_t n);
void write(const char* text);
[[noreturn]] void exitProcess(int code);

void* heapAlloc(size_t bytes);
void heapFree(void* block);

/// The folder of this program, with a trailing backslash.
void programFolder(Path& out);
/// The temporary folder of the user (GetTempPathW), with a trailing backslash.
void tempFolder(Path& out);
/// This process's ID, for names that must not collide with another run's.
uint32_t processId();

void* loadLibrary(const char16_t* path);
bool freeLibrary(void* module);
void* moduleSymbol(void* module, const char* name);
/// True when a module of that file name is loaded in the process.
bool isModuleLoaded(const char16_t* name);

bool writeFile(const char16_t* path, const char* bytes, size_t n);
bool deleteFile(const char16_t* path);
bool createDirectory(const char16_t* path);
bool removeDirectory(const char16_t* path);

void sleepMs(uint32_t ms);
/// Runs `body(arg)` on a new thread; the handle for joinThread, or null.
void* startThread(void (*body)(void*), void* arg);
void joinThread(void* thread);

/// The value of "--group NAME" on the command line, as ASCII into `out`
/// (false when there is none).
bool groupArgument(char* out, size_t capacity);
/// Runs this program again with "--group NAME", its output on ours; the
/// child's exit code, or -1 when it could not be started.
int64_t runGroupInChild(const char* name);

/// From now on a fault (access violation and the like) that nobody handles
/// prints "not ok - " + the current step, the exception code and the module
/// and offset of the faulting address, and ends the process with code 3.
void installFaultReport();
/// What the process is doing now: named in the fault report. Static text.
void setStep(const char* step);

}  // namespace hostsys
