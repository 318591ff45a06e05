// ms_runtime.h - the process's Microsoft C++ runtime (an msvcp DLL) and the
// exports of its stream classes that the plug-in calls.
//
// Every function is an export of the runtime, found by its Microsoft
// mangled name and called as a plain function with `this` first: x64 has
// one calling convention, and none of these returns a class by value.
// Nothing here throws; a runtime that lacks one export is not used at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The most slots basic_streambuf<char>'s vtable has after its destructor,
/// in any runtime known here.
constexpr size_t kMsStreambufMaxSlots = 16;

struct MsRuntime {
    std::string name;  // "msvcp140.dll", ...
    void* library = nullptr;

    // basic_ostream<char>. The constructor takes Microsoft's hidden last
    // argument of classes with virtual bases: nonzero to construct them
    // (basic_ios), as for a complete object.
    void* (*ostreamConstruct)(void* self, void* streambuf, bool isStd, int constructVirtualBases) = nullptr;
    /// The complete object's destructor (virtual base included).
    void (*ostreamDestroy)(void* self) = nullptr;
    void* (*write)(void* self, const char* bytes, int64_t count) = nullptr;
    void* (*flush)(void* self) = nullptr;

    // ios_base, reached through the stream's virtual base (msIosOf).
    int (*rdstate)(const void* ios) = nullptr;
    int (*exceptions)(const void* ios) = nullptr;
    void (*setExceptions)(void* ios, int mask) = nullptr;

    // basic_streambuf<char>: its protected constructor and destructor, and
    // the exported function of each slot of its vtable after the
    // destructor, in the runtime's order.
    void* (*streambufConstruct)(void* self) = nullptr;
    void (*streambufDestroy)(void* self) = nullptr;
    const char* const* streambufSlotNames = nullptr;
    size_t streambufSlotCount = 0;
    void* streambufSlots[kMsStreambufMaxSlots] = {};
};

/// How the runtime may be found.
enum class MsRuntimeSearch {
    kLoadedOnly,    // among the libraries the process has loaded
    kLoadIfAbsent,  // and else by loading msvcp140.dll
};

/// The runtime, the first of msvcp140, msvcp120, msvcp110, msvcp100 and
/// msvcp90 that is loaded and has every export; null when none is. What is
/// found is kept for the life of the module; a search that finds nothing is
/// made again next time.
const MsRuntime* msRuntime(MsRuntimeSearch search = MsRuntimeSearch::kLoadedOnly);

/// The index in runtime.streambufSlotNames of the slot whose export is
/// `name`, or -1.
int msStreambufSlot(const MsRuntime& runtime, const char* name);

/// The ios_base of a basic_ostream<char> of the runtime. The stream starts
/// with its vbptr; entry 1 of the table it points to is the offset from
/// there to the virtual base basic_ios, whose first part is ios_base.
void* msIosOf(void* ostream);

/// Names of the exports of basic_streambuf<char> that the string stream
/// replaces in its vtable.
extern const char kMsStreambufOverflow[];
extern const char kMsStreambufXsputn[];
extern const char kMsStreambufSync[];

/// The library calls the runtime is found with. Tests replace entries
/// before anything in the process has looked for the runtime (a runtime
/// once found is kept), and put them back.
struct MsRuntimeCalls {
    void* (*loadedLibrary)(const std::string& name);
    void* (*loadLibrary)(const std::string& path, std::string* error);
    void* (*symbol)(void* library, const char* name);
};
MsRuntimeCalls& msRuntimeCalls();
const MsRuntimeCalls& msDefaultRuntimeCalls();
