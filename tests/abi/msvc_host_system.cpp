// msvc_host_system.cpp - the host's calls of kernel32, declared here as
// kernel32.def imports them (the host includes no system header: the few
// structures it passes are written out below, as Windows lays them out).
#include "msvc_host_system.h"

#include "msvc_host_text.h"

namespace {

using Handle = void*;
using Dword = uint32_t;

struct StartupInfo {
    Dword cb;
    char16_t* reserved;
    char16_t* desktop;
    char16_t* title;
    Dword x, y, xSize, ySize, xCountChars, yCountChars, fillAttribute, flags;
    uint16_t showWindow;
    uint16_t reserved2Size;
    uint8_t* reserved2;
    Handle stdInput;
    Handle stdOutput;
    Handle stdError;
};
// On x64, cb takes 4 bytes plus 4 of padding, the three pointers end at 32, the eight Dwords at
// 64, the two 16-bit fields at 68, padded to 72, and the last four pointers at 104. A changed
// field type breaks the build here instead of handing CreateProcessW a misread block.
static_assert(sizeof(StartupInfo) == 104, "STARTUPINFOW");

struct ProcessInformation {
    Handle process;
    Handle thread;
    Dword processId;
    Dword threadId;
};

// Only the leading fields of the system's record. That is enough because the code only reads
// records through pointers Windows supplies and never creates or copies one.
struct ExceptionRecord {
    Dword code;
    Dword flags;
    ExceptionRecord* next;
    void* address;
};
struct ExceptionPointers {
    ExceptionRecord* record;
    void* context;
};

constexpr Dword kStdInput = static_cast<Dword>(-10);
constexpr Dword kStdOutput = static_cast<Dword>(-11);
constexpr Dword kStdError = static_cast<Dword>(-12);
constexpr Dword kInfinite = 0xffffffffu;
constexpr Dword kGenericWrite = 0x40000000u;
constexpr Dword kCreateAlways = 2;
constexpr Dword kNormalFile = 0x80;
constexpr Dword kUseStdHandles = 0x100;
constexpr Dword kModuleFromAddress = 4;
constexpr Dword kModuleUnchangedCount = 2;
// CreateFileW reports failure with this value, not with null, while CreateThread returns null;
// each caller tests for its own.
Handle const kInvalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

}  // namespace

extern "C" {
__declspec(dllimport) Handle CloseHandle(Handle);
__declspec(dllimport) int CreateDirectoryW(const char16_t*, void*);
__declspec(dllimport) Handle CreateFileW(const char16_t*, Dword, Dword, void*, Dword, Dword, Handle);
__declspec(dllimport) int CreateProcessW(const char16_t*, char16_t*, void*, void*, int, Dword, void*, const char16_t*,
                                         StartupInfo*, ProcessInformation*);
__declspec(dllimport) Handle CreateThread(void*, size_t, Dword (*)(void*), void*, Dword, Dword*);
__declspec(dllimport) int DeleteFileW(const char16_t*);
__declspec(dllimport) void ExitProcess(unsigned);
__declspec(dllimport) int FreeLibrary(void*);
__declspec(dllimport) char16_t* GetCommandLineW();
__declspec(dllimport) Dword GetCurrentProcessId();
__declspec(dllimport) int GetExitCodeProcess(Handle, Dword*);
__declspec(dllimport) Dword GetModuleFileNameW(void*, char16_t*, Dword);
__declspec(dllimport) int GetModuleHandleExW(Dword, const void*, void**);
__declspec(dllimport) void* GetModuleHandleW(const char16_t*);
__declspec(dllimport) void* GetProcAddress(void*, const char*);
__declspec(dllimport) Handle GetProcessHeap();
__declspec(dllimport) Handle GetStdHandle(Dword);
__declspec(dllimport) Dword GetTempPathW(Dword, char16_t*);
__declspec(dllimport) void* HeapAlloc(Handle, Dword, size_t);
__declspec(dllimport) int HeapFree(Handle, Dword, void*);
__declspec(dllimport) void* LoadLibraryW(const char16_t*);
__declspec(dllimport) int RemoveDirectoryW(const char16_t*);
__declspec(dllimport) void* SetUnhandledExceptionFilter(long (*)(ExceptionPointers*));
__declspec(dllimport) void Sleep(Dword);
__declspec(dllimport) Dword WaitForSingleObject(Handle, Dword);
__declspec(dllimport) int WriteFile(Handle, const void*, Dword, Dword*, void*);
}

namespace hostsys {

// Continues at length and silently drops what does not fit. The terminator can land at
// units[kMaxUnits], so the array needs one unit more than kMaxUnits.
void Path::append(const char16_t* text) {
    while (*text && length < kMaxUnits) units[length++] = *text++;
    units[length] = 0;
}

void Path::append(const char* ascii) {
    while (*ascii && length < kMaxUnits) units[length++] = static_cast<unsigned char>(*ascii++);
    units[length] = 0;
}

// An empty path stays empty, since a lone backslash would name the root of the current drive.
void Path::appendSeparator() {
    if (length > 0 && units[length - 1] != u'\\' && units[length - 1] != u'/') append(u"\\");
}

void write(const char* text, size_t n) {
    Handle out = GetStdHandle(kStdOutput);
    // WriteFile may take fewer bytes than asked, so the loop advances by what was written: 0x18000
    // bytes go out as 0x10000 and then 0x8000 if each call completes. A failed or zero-byte write
    // ends the output silently, which also rules out spinning forever.
    while (n > 0) {
        Dword written = 0;
        Dword chunk = n > 0x10000 ? 0x10000 : static_cast<Dword>(n);
        if (!WriteFile(out, text, chunk, &written, nullptr) || written == 0) return;
        text += written;
        n -= written;
    }
}

void write(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    write(text, n);
}

void exitProcess(int code) {
    ExitProcess(static_cast<unsigned>(code));
    // ExitProcess does not return, but its declaration above does not say so; the loop keeps
    // control from running off the end.
    for (;;) {
    }
}

// The memory is not zeroed, so callers must fill it themselves. A request for zero bytes asks for
// one.
void* heapAlloc(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1); }
void heapFree(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Cuts the program's full path back to its last separator and keeps that separator, so a file name
// can be appended directly: C:\bin\host.exe gives C:\bin\.
void programFolder(Path& out) {
    out.length = static_cast<int>(GetModuleFileNameW(nullptr, out.units, Path::kMaxUnits));
    while (out.length > 0 && out.units[out.length - 1] != u'\\' && out.units[out.length - 1] != u'/') --out.length;
    out.units[out.length] = 0;
}

void tempFolder(Path& out) {
    out.length = static_cast<int>(GetTempPathW(Path::kMaxUnits, out.units));
    // When the buffer is too small, GetTempPathW returns the size it needs instead of the length
    // written; the path is then left empty rather than terminated out of bounds.
    if (out.length > Path::kMaxUnits) out.length = 0;
    out.units[out.length] = 0;
    out.appendSeparator();
}

uint32_t processId() { return GetCurrentProcessId(); }

void* loadLibrary(const char16_t* path) { return LoadLibraryW(path); }
bool freeLibrary(void* module) { return FreeLibrary(module) != 0; }
void* moduleSymbol(void* module, const char* name) { return GetProcAddress(module, name); }
bool isModuleLoaded(const char16_t* name) { return GetModuleHandleW(name) != nullptr; }

bool writeFile(const char16_t* path, const char* bytes, size_t n) {
    // Replaces an existing file, and share mode 0 keeps others from opening it until the handle is
    // closed.
    Handle file = CreateFileW(path, kGenericWrite, 0, nullptr, kCreateAlways, kNormalFile, nullptr);
    if (file == kInvalidHandle) return false;
    Dword written = 0;
    // A short write counts as failure. So does an n beyond 32 bits: the cast truncates it, and
    // written can then never equal n.
    bool ok = WriteFile(file, bytes, static_cast<Dword>(n), &written, nullptr) && written == n;
    CloseHandle(file);
    return ok;
}

bool deleteFile(const char16_t* path) { return DeleteFileW(path) != 0; }
bool createDirectory(const char16_t* path) { return CreateDirectoryW(path, nullptr) != 0; }
bool removeDirectory(const char16_t* path) { return RemoveDirectoryW(path) != 0; }

void sleepMs(uint32_t ms) { Sleep(ms); }

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* arg;
};

Dword threadMain(void* raw) {
    // Copied out and freed before the body runs, so the block is released even if the body never
    // returns.
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    heapFree(raw);
    start.body(start.arg);
    return 0;
}

}  // namespace

// The start block belongs to the new thread once CreateThread succeeds; only on failure is it
// freed here. The result is null on failure, otherwise a handle to pass to joinThread.
void* startThread(void (*body)(void*), void* arg) {
    auto* start = static_cast<ThreadStart*>(heapAlloc(sizeof(ThreadStart)));
    start->body = body;
    start->arg = arg;
    Handle thread = CreateThread(nullptr, 0, threadMain, start, 0, nullptr);
    if (!thread) heapFree(start);
    return thread;
}

// Closes the handle as well as waiting, so each thread may be joined only once. Null is accepted,
// which covers a failed startThread.
void joinThread(void* thread) {
    if (!thread) return;
    WaitForSingleObject(thread, kInfinite);
    CloseHandle(thread);
}

// Scans the raw command line for the first "--group " and copies up to a space, a quote or
// capacity - 1 characters, so "--group pool" yields "pool". Characters are narrowed to char, so
// names must be ASCII. False means no key or an empty name; capacity must be at least 1.
bool groupArgument(char* out, size_t capacity) {
    const char16_t* line = GetCommandLineW();
    const char16_t key[] = u"--group ";
    for (const char16_t* p = line; *p; ++p) {
        int k = 0;
        while (key[k] && p[k] == key[k]) ++k;
        if (key[k]) continue;
        p += k;
        size_t n = 0;
        while (*p && *p != u' ' && *p != u'"' && n + 1 < capacity) out[n++] = static_cast<char>(*p++);
        out[n] = 0;
        return n > 0;
    }
    return false;
}

// Runs this same program again with "--group name" and waits for it. The 64-bit result keeps -1,
// for a child that could not start, apart from every 32-bit exit code, such as 0xC0000005.
int64_t runGroupInChild(const char* name) {
    Path program;
    program.length = static_cast<int>(GetModuleFileNameW(nullptr, program.units, Path::kMaxUnits));
    program.units[program.length] = 0;
    Path line;
    // Quoted because the program's path may contain spaces.
    line.append(u"\"");
    line.append(program.units);
    line.append(u"\" --group ");
    line.append(name);

    StartupInfo info = {};
    info.cb = sizeof info;
    info.flags = kUseStdHandles;
    info.stdInput = GetStdHandle(kStdInput);
    info.stdOutput = GetStdHandle(kStdOutput);
    info.stdError = GetStdHandle(kStdError);
    ProcessInformation child = {};
    // CreateProcessW may modify the command line, so it gets the writable buffer. Handle
    // inheritance (the 1) is needed for the child to use the standard handles set above.
    if (!CreateProcessW(program.units, line.units, nullptr, nullptr, 1, 0, nullptr, nullptr, &info, &child)) return -1;
    // The exit code is final only after the process has ended; before that, GetExitCodeProcess
    // reports it as still active.
    WaitForSingleObject(child.process, kInfinite);
    Dword code = 0;
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.thread);
    CloseHandle(child.process);
    return code;
}

namespace {

const char* volatile gStep = "starting";

// Called by Windows for an exception nothing else handled. It prints the failing step as a "not
// ok" line and exits with 3, which runGroupInChild returns to the parent.
long reportFault(ExceptionPointers* pointers) {
    const ExceptionRecord* record = pointers->record;
    HostText line;
    line.add("not ok - ").add(gStep).add(": the process faulted, exception ").addHex(record->code);
    line.add(" at ").addPointer(record->address);
    void* module = nullptr;
    // Looks the module up by an address inside it, without adding a reference. A module handle is
    // its load address, so the subtraction below gives an offset that stays the same wherever the
    // module is loaded.
    if (GetModuleHandleExW(kModuleFromAddress | kModuleUnchangedCount, record->address, &module) && module) {
        Path file;
        file.length = static_cast<int>(GetModuleFileNameW(module, file.units, Path::kMaxUnits));
        file.units[file.length] = 0;
        int base = file.length;
        while (base > 0 && file.units[base - 1] != u'\\' && file.units[base - 1] != u'/') --base;
        line.add(" (").addUnits(file.units + base).add(" + ");
        line.addHex(
            static_cast<uint64_t>(static_cast<const char*>(record->address) - static_cast<const char*>(module)));
        line.add(")");
    }
    line.add("\n");
    write(line.text(), line.length());
    ExitProcess(3);
    return 0;
}

}  // namespace

void installFaultReport() { SetUnhandledExceptionFilter(reportFault); }
// Keeps the pointer, not a copy, so the text must stay valid until the next call; string literals
// do.
void setStep(const char* step) { gStep = step; }

}  // namespace hostsys
