// ms_runtime_windows.cpp - finding the process's Microsoft C++ runtime and
// its stream exports.
//
// The names are Microsoft's x64 manglings. Wine's builtin msvcp DLLs export
// the same names as Microsoft's, and its sources (dlls/msvcp90/ios.c) give
// the slot order of basic_streambuf<char> per version; the order is checked
// against the exports before any string stream uses it.
#include "abi/ms_runtime.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "kor/platform/library.h"

#define KOR_MS_OSTREAM "?$basic_ostream@DU?$char_traits@D@std@@@std@@"
#define KOR_MS_STREAMBUF "?$basic_streambuf@DU?$char_traits@D@std@@@std@@"

const char kMsStreambufOverflow[] = "?overflow@" KOR_MS_STREAMBUF "MEAAHH@Z";
const char kMsStreambufXsputn[] = "?xsputn@" KOR_MS_STREAMBUF "MEAA_JPEBD_J@Z";
const char kMsStreambufSync[] = "?sync@" KOR_MS_STREAMBUF "MEAAHXZ";

namespace {

// basic_ostream<char>::basic_ostream(basic_streambuf<char>*, bool)
const char kOstreamConstruct[] = "??0" KOR_MS_OSTREAM "QEAA@PEAV?$basic_streambuf@DU?$char_traits@D@std@@@1@_N@Z";
// basic_ostream<char>::`vbase destructor'()
const char kOstreamDestroy[] = "??_D" KOR_MS_OSTREAM "QEAAXXZ";
// basic_ostream<char>& basic_ostream<char>::write(const char*, streamsize)
const char kOstreamWrite[] = "?write@" KOR_MS_OSTREAM "QEAAAEAV12@PEBD_J@Z";
// basic_ostream<char>& basic_ostream<char>::flush()
const char kOstreamFlush[] = "?flush@" KOR_MS_OSTREAM "QEAAAEAV12@XZ";
// int ios_base::rdstate() const, int ios_base::exceptions() const,
// void ios_base::exceptions(int)
const char kIosRdstate[] = "?rdstate@ios_base@std@@QEBAHXZ";
const char kIosExceptions[] = "?exceptions@ios_base@std@@QEBAHXZ";
const char kIosSetExceptions[] = "?exceptions@ios_base@std@@QEAAXH@Z";
// basic_streambuf<char>::basic_streambuf() (protected), ~basic_streambuf()
const char kStreambufConstruct[] = "??0" KOR_MS_STREAMBUF "IEAA@XZ";
const char kStreambufDestroy[] = "??1" KOR_MS_STREAMBUF "UEAA@XZ";

// The virtual functions of basic_streambuf<char>.
const char kLock[] = "?_Lock@" KOR_MS_STREAMBUF "UEAAXXZ";
const char kUnlock[] = "?_Unlock@" KOR_MS_STREAMBUF "UEAAXXZ";
const char kPbackfail[] = "?pbackfail@" KOR_MS_STREAMBUF "MEAAHH@Z";
const char kShowmanyc[] = "?showmanyc@" KOR_MS_STREAMBUF "MEAA_JXZ";
const char kUnderflow[] = "?underflow@" KOR_MS_STREAMBUF "MEAAHXZ";
const char kUflow[] = "?uflow@" KOR_MS_STREAMBUF "MEAAHXZ";
const char kXsgetn[] = "?xsgetn@" KOR_MS_STREAMBUF "MEAA_JPEAD_J@Z";
const char kXsgetnS[] = "?_Xsgetn_s@" KOR_MS_STREAMBUF "MEAA_JPEAD_K_J@Z";
const char kSetbuf[] = "?setbuf@" KOR_MS_STREAMBUF "MEAAPEAV12@PEAD_J@Z";
const char kImbue[] = "?imbue@" KOR_MS_STREAMBUF "MEAAXAEBVlocale@2@@Z";
// seekoff and seekpos return fpos<_Mbstatet> from msvcp140 on, fpos<int>
// before.
const char kSeekoff140[] = "?seekoff@" KOR_MS_STREAMBUF "MEAA?AV?$fpos@U_Mbstatet@@@2@_JHH@Z";
const char kSeekpos140[] = "?seekpos@" KOR_MS_STREAMBUF "MEAA?AV?$fpos@U_Mbstatet@@@2@V32@H@Z";
const char kSeekoffInt[] = "?seekoff@" KOR_MS_STREAMBUF "MEAA?AV?$fpos@H@2@_JHH@Z";
const char kSeekposInt[] = "?seekpos@" KOR_MS_STREAMBUF "MEAA?AV?$fpos@H@2@V32@H@Z";

// The slots after the destructor. _Lock and _Unlock came with msvcp100;
// _Xsgetn_s was in msvcp80 and msvcp90 only.
const char* const kSlots140[] = {kLock,
                                 kUnlock,
                                 kMsStreambufOverflow,
                                 kPbackfail,
                                 kShowmanyc,
                                 kUnderflow,
                                 kUflow,
                                 kXsgetn,
                                 kMsStreambufXsputn,
                                 kSeekoff140,
                                 kSeekpos140,
                                 kSetbuf,
                                 kMsStreambufSync,
                                 kImbue};
const char* const kSlots100[] = {kLock,
                                 kUnlock,
                                 kMsStreambufOverflow,
                                 kPbackfail,
                                 kShowmanyc,
                                 kUnderflow,
                                 kUflow,
                                 kXsgetn,
                                 kMsStreambufXsputn,
                                 kSeekoffInt,
                                 kSeekposInt,
                                 kSetbuf,
                                 kMsStreambufSync,
                                 kImbue};
const char* const kSlots90[] = {
    kMsStreambufOverflow, kPbackfail,  kShowmanyc,  kUnderflow, kUflow,           kXsgetn, kXsgetnS,
    kMsStreambufXsputn,   kSeekoffInt, kSeekposInt, kSetbuf,    kMsStreambufSync, kImbue};

struct RuntimeName {
    const char* file;
    const char* const* slots;
    size_t slotCount;
};

template <size_t N>
constexpr RuntimeName runtimeName(const char* file, const char* const (&slots)[N]) {
    static_assert(N <= kMsStreambufMaxSlots, "raise kMsStreambufMaxSlots");
    return {file, slots, N};
}

// Newest first: the host's own compiler is the newest of the runtimes a
// process may hold.
const RuntimeName kRuntimes[] = {
    runtimeName("msvcp140.dll", kSlots140), runtimeName("msvcp120.dll", kSlots100),
    runtimeName("msvcp110.dll", kSlots100), runtimeName("msvcp100.dll", kSlots100),
    runtimeName("msvcp90.dll", kSlots90),
};
// The one loaded when none is: the runtime of every current Microsoft
// compiler.
const char kLoadedWhenAbsent[] = "msvcp140.dll";

constexpr MsRuntimeCalls kDefaultCalls = {platformLoadedLibrary, platformLoadLibrary, platformLibrarySymbol};
MsRuntimeCalls gCalls = kDefaultCalls;

template <typename Function>
bool bind(Function*& function, void* library, const char* name) {
    function = reinterpret_cast<Function*>(gCalls.symbol(library, name));
    return function != nullptr;
}

// Every export, or false. All are looked up even after one is missing, so
// that a search asks for the same names whatever it finds.
bool bindRuntime(MsRuntime* runtime, void* library, const RuntimeName& name) {
    runtime->name = name.file;
    runtime->library = library;
    runtime->streambufSlotNames = name.slots;
    runtime->streambufSlotCount = name.slotCount;
    bool all = true;
    for (size_t i = 0; i < name.slotCount; ++i) {
        runtime->streambufSlots[i] = gCalls.symbol(library, name.slots[i]);
        all &= runtime->streambufSlots[i] != nullptr;
    }
    all &= bind(runtime->ostreamConstruct, library, kOstreamConstruct);
    all &= bind(runtime->ostreamDestroy, library, kOstreamDestroy);
    all &= bind(runtime->write, library, kOstreamWrite);
    all &= bind(runtime->flush, library, kOstreamFlush);
    all &= bind(runtime->rdstate, library, kIosRdstate);
    all &= bind(runtime->exceptions, library, kIosExceptions);
    all &= bind(runtime->setExceptions, library, kIosSetExceptions);
    all &= bind(runtime->streambufConstruct, library, kStreambufConstruct);
    all &= bind(runtime->streambufDestroy, library, kStreambufDestroy);
    return all;
}

std::mutex gMutex;
MsRuntime gRuntime;
std::atomic<const MsRuntime*> gFound{nullptr};

const MsRuntime* findLocked(MsRuntimeSearch search) {
    for (const RuntimeName& name : kRuntimes) {
        void* library = gCalls.loadedLibrary(name.file);
        if (library && bindRuntime(&gRuntime, library, name)) return &gRuntime;
    }
    if (search != MsRuntimeSearch::kLoadIfAbsent) return nullptr;
    std::string error;
    // Loaded for good: the streams made from it may live as long as the
    // module.
    void* library = gCalls.loadLibrary(kLoadedWhenAbsent, &error);
    if (library && bindRuntime(&gRuntime, library, kRuntimes[0])) return &gRuntime;
    return nullptr;
}

}  // namespace

const MsRuntime* msRuntime(MsRuntimeSearch search) {
    if (const MsRuntime* found = gFound.load(std::memory_order_acquire)) return found;
    try {
        std::lock_guard<std::mutex> lock(gMutex);
        if (const MsRuntime* found = gFound.load(std::memory_order_relaxed)) return found;
        const MsRuntime* found = findLocked(search);
        gFound.store(found, std::memory_order_release);
        return found;
    } catch (...) {
        // The lock, or the name's copy, failed: no runtime this time.
        return nullptr;
    }
}

int msStreambufSlot(const MsRuntime& runtime, const char* name) {
    for (size_t i = 0; i < runtime.streambufSlotCount; ++i)
        if (std::strcmp(runtime.streambufSlotNames[i], name) == 0) return static_cast<int>(i);
    return -1;
}

void* msIosOf(void* ostream) {
    char* self = static_cast<char*>(ostream);
    const int32_t* vbtable = *reinterpret_cast<const int32_t* const*>(self);
    return self + vbtable[1];
}

MsRuntimeCalls& msRuntimeCalls() { return gCalls; }
const MsRuntimeCalls& msDefaultRuntimeCalls() { return kDefaultCalls; }
