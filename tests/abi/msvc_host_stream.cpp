// msvc_host_stream.cpp - the string stream of msvc_host_stream.h.
//
// Member functions of the runtime are called as the x64 convention calls
// them: `this` first, then the arguments, so a plain function pointer with
// `this` as its first parameter calls each export.
#include "msvc_host_stream.h"

#include <cstdint>
#include <cstring>

#include "msvc_host_system.h"
#include "msvc_host_text.h"

namespace {

using StreambufCtor = void* (*)(void* self);
using StreambufDtor = void (*)(void* self);
using IosCtor = void* (*)(void* self);
using IosDtor = void (*)(void* self);
using OstreamCtor = void* (*)(void* self, void* streambuf, bool isStd, int constructVirtualBases);
using OstreamWrite = void* (*)(void* self, const char* bytes, int64_t n);
using IosRdstate = int (*)(const void* self);

struct Runtime {
    StreambufCtor streambufCtor;
    StreambufDtor streambufDtor;
    IosCtor iosCtor;
    IosDtor iosDtor;
    OstreamCtor ostreamCtor;
    OstreamWrite write;
    IosRdstate rdstate;
    bool loaded;
};
Runtime gRuntime = {};

struct Export {
    const char* name;
    void** slot;
};

// basic_streambuf<char>'s table in msvcp140: the deleting destructor, _Lock,
// _Unlock, overflow, pbackfail, showmanyc, underflow, uflow, xsgetn,
// xsputn, seekoff, seekpos, setbuf, sync, imbue.
constexpr int kStreambufSlots = 15;
constexpr int kOverflowSlot = 3;
constexpr int kEof = -1;
void* gBufferTable[kStreambufSlots];
bool gBufferTableMade = false;

// The runtime's basic_streambuf<char> is 104 bytes; room to spare.
constexpr size_t kStreambufBytes = 128;
// basic_ios<char> with its ios_base.
constexpr size_t kIosBytes = 512;

}  // namespace

struct HostOStringStream::Layout {
    // basic_ostream<char>: its vbptr, nothing else of its own.
    const int32_t* vbtable;
    // basic_stringbuf<char>: the runtime's basic_streambuf, then the text.
    alignas(16) unsigned char streambuf[kStreambufBytes];
    char* text;
    size_t length;
    size_t capacity;
    // The virtual base basic_ios<char>.
    alignas(16) unsigned char ios[kIosBytes];
};

namespace {

// basic_ostream's vbtable: entry 1 is the distance from the vbptr to basic_ios.
const int32_t kVbtable[2] = {0, static_cast<int32_t>(offsetof(HostOStringStream::Layout, ios))};

HostOStringStream::Layout* layoutOfBuffer(void* streambuf) {
    return reinterpret_cast<HostOStringStream::Layout*>(static_cast<unsigned char*>(streambuf) -
                                                        offsetof(HostOStringStream::Layout, streambuf));
}

// basic_stringbuf::overflow: without a put area every character comes here.
int bufferOverflow(void* self, int c) {
    if (c == kEof) return 0;
    HostOStringStream::Layout* layout = layoutOfBuffer(self);
    if (layout->length + 2 > layout->capacity) {
        size_t fresh = layout->capacity ? layout->capacity * 2 : 256;
        auto* grown = static_cast<char*>(hostsys::heapAlloc(fresh));
        if (layout->length) std::memcpy(grown, layout->text, layout->length);
        hostsys::heapFree(layout->text);
        layout->text = grown;
        layout->capacity = fresh;
    }
    layout->text[layout->length++] = static_cast<char>(c);
    layout->text[layout->length] = 0;
    return c & 0xff;
}

// The deleting destructor: the buffer lives inside the stream object, so
// there is never anything to free.
void* bufferDestructor(void* self, unsigned flags) {
    (void)flags;
    gRuntime.streambufDtor(self);
    return self;
}

}  // namespace

bool HostOStringStream::loadRuntime(HostText& why) {
    if (gRuntime.loaded) return true;
    void* module = hostsys::loadLibrary(u"msvcp140.dll");
    if (!module) {
        why.add("msvcp140.dll cannot be loaded");
        return false;
    }
    const Export exports[] = {
        {"??0?$basic_streambuf@DU?$char_traits@D@std@@@std@@IEAA@XZ",
         reinterpret_cast<void**>(&gRuntime.streambufCtor)},
        {"??1?$basic_streambuf@DU?$char_traits@D@std@@@std@@UEAA@XZ",
         reinterpret_cast<void**>(&gRuntime.streambufDtor)},
        {"??0?$basic_ios@DU?$char_traits@D@std@@@std@@IEAA@XZ", reinterpret_cast<void**>(&gRuntime.iosCtor)},
        {"??1?$basic_ios@DU?$char_traits@D@std@@@std@@UEAA@XZ", reinterpret_cast<void**>(&gRuntime.iosDtor)},
        {"??0?$basic_ostream@DU?$char_traits@D@std@@@std@@QEAA@PEAV?$basic_streambuf@DU?$char_traits@D@std@@@1@_N@Z",
         reinterpret_cast<void**>(&gRuntime.ostreamCtor)},
        {"?write@?$basic_ostream@DU?$char_traits@D@std@@@std@@QEAAAEAV12@PEBD_J@Z",
         reinterpret_cast<void**>(&gRuntime.write)},
        {"?rdstate@ios_base@std@@QEBAHXZ", reinterpret_cast<void**>(&gRuntime.rdstate)},
    };
    for (const Export& e : exports) {
        *e.slot = hostsys::moduleSymbol(module, e.name);
        if (!*e.slot) {
            why.add("msvcp140.dll does not export ").add(e.name);
            return false;
        }
    }
    gRuntime.loaded = true;
    return true;
}

HostOStringStream::HostOStringStream() {
    layout_ = static_cast<Layout*>(hostsys::heapAlloc(sizeof(Layout)));
    std::memset(layout_, 0, sizeof(Layout));
    // As the compiler constructs a class with a virtual base: the vbptr and
    // the virtual base first, then the members, then the direct base, told
    // not to construct the virtual base again.
    layout_->vbtable = kVbtable;
    gRuntime.iosCtor(layout_->ios);
    gRuntime.streambufCtor(layout_->streambuf);
    if (!gBufferTableMade) {
        void* const* base = *reinterpret_cast<void* const* const*>(layout_->streambuf);
        for (int i = 0; i < kStreambufSlots; ++i) gBufferTable[i] = base[i];
        gBufferTable[0] = reinterpret_cast<void*>(bufferDestructor);
        gBufferTable[kOverflowSlot] = reinterpret_cast<void*>(bufferOverflow);
        gBufferTableMade = true;
    }
    void* table = gBufferTable;
    std::memcpy(layout_->streambuf, &table, sizeof table);
    gRuntime.ostreamCtor(layout_, layout_->streambuf, false, 0);
}

HostOStringStream::~HostOStringStream() {
    bufferDestructor(layout_->streambuf, 0);
    gRuntime.iosDtor(layout_->ios);
    hostsys::heapFree(layout_->text);
    hostsys::heapFree(layout_);
}

std::ostream& HostOStringStream::stream() { return *reinterpret_cast<std::ostream*>(layout_); }
const char* HostOStringStream::text() const { return layout_->text ? layout_->text : ""; }
size_t HostOStringStream::length() const { return layout_->length; }
int HostOStringStream::state() const { return gRuntime.rdstate(layout_->ios); }

void hostStreamWrite(std::ostream& out, const char* bytes, size_t n) {
    gRuntime.write(&out, bytes, static_cast<int64_t>(n));
}
