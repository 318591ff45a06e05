// ms_string_stream_windows.cpp - a basic_ostream<char> of the Microsoft C++
// runtime over a buffer of ours.
//
// The buffer is the runtime's own basic_streambuf<char>, made by its
// exported constructor, with its vtable pointer turned to a copy of the
// runtime's vtable in which overflow, xsputn and sync are ours. The runtime
// reaches a stream buffer only through those slots when, as here, it has no
// put area, so every byte written to the stream arrives in ours. The copy is
// made only after each of its slots has been found to hold the runtime's
// export of that slot's name: the order is the runtime's, not a guess.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "abi/ms_ostream.h"
#include "abi/ms_runtime.h"

namespace {

// Room for each object of the runtime: its size is the runtime's (about
// 0x68 bytes for a stream buffer, 0x70 for a stream in msvcp140), so they
// get generous room whose last kGuardBytes must still hold the pattern they
// were filled with once the runtime has constructed its object.
constexpr size_t kObjectBytes = 512;
constexpr size_t kGuardBytes = 128;
constexpr unsigned char kGuardByte = 0xA5;

struct alignas(16) RuntimeObject {
    unsigned char bytes[kObjectBytes];

    void fillGuard() { std::memset(bytes, kGuardByte, sizeof bytes); }
    bool guardIntact() const {
        for (size_t i = kObjectBytes - kGuardBytes; i < kObjectBytes; ++i)
            if (bytes[i] != kGuardByte) return false;
        return true;
    }
};

// What the buffer's slots write to.
struct Sink {
    std::string text;
    size_t capacity = SIZE_MAX;
    size_t syncs = 0;
};

// The runtime's basic_streambuf<char> first, so that the `this` its slots
// get is this object.
struct StringBuf {
    RuntimeObject runtime;
    Sink* sink;
};
static_assert(std::is_standard_layout<StringBuf>::value && offsetof(StringBuf, runtime) == 0,
              "the runtime's object must start the buffer");

Sink& sinkOf(void* self) { return *static_cast<StringBuf*>(self)->sink; }

// The replaced slots, called by the runtime with `this` first. None throws:
// a byte that cannot be kept is refused as the runtime's own buffers refuse
// one (eof, or fewer bytes than asked).
int bufOverflow(void* self, int c) {
    constexpr int kEof = -1;
    if (c == kEof) return 0;
    Sink& sink = sinkOf(self);
    if (sink.text.size() >= sink.capacity) return kEof;
    try {
        sink.text.push_back(static_cast<char>(c));
        return c;
    } catch (...) {
        return kEof;
    }
}

int64_t bufXsputn(void* self, const char* bytes, int64_t count) {
    if (count <= 0) return 0;
    Sink& sink = sinkOf(self);
    const size_t room = sink.capacity - sink.text.size();
    const size_t kept = static_cast<size_t>(count) < room ? static_cast<size_t>(count) : room;
    try {
        sink.text.append(bytes, kept);
        return static_cast<int64_t>(kept);
    } catch (...) {
        return 0;
    }
}

int bufSync(void* self) {
    ++sinkOf(self).syncs;
    return 0;
}

// The vtable of our buffers, made once from the runtime's: entry 0 holds
// what precedes the runtime's vtable (Microsoft's RTTI locator), entry 1
// the destructor, then the slots.
struct BufVtable {
    std::mutex mutex;
    bool made = false;
    bool usable = false;
    const void* original = nullptr;
    void* entries[2 + kMsStreambufMaxSlots] = {};
};
BufVtable gVtable;

bool slotsAreTheRuntimes(const MsRuntime& runtime, void* const* original) {
    for (size_t i = 0; i < runtime.streambufSlotCount; ++i)
        if (original[1 + i] != runtime.streambufSlots[i]) return false;
    return true;
}

bool replace(const MsRuntime& runtime, void** slots, const char* name, void* function) {
    const int slot = msStreambufSlot(runtime, name);
    if (slot < 0) return false;
    slots[slot] = function;
    return true;
}

// Our vtable for a buffer the runtime has just constructed; null when the
// runtime's vtable is not laid out as its exports say.
void* const* bufVtable(const MsRuntime& runtime, const void* constructed) {
    std::lock_guard<std::mutex> lock(gVtable.mutex);
    void* const* original = *static_cast<void* const* const*>(constructed);
    if (gVtable.made) return gVtable.usable && original == gVtable.original ? gVtable.entries + 1 : nullptr;
    gVtable.made = true;
    if (!slotsAreTheRuntimes(runtime, original)) return nullptr;
    gVtable.original = original;
    std::memcpy(gVtable.entries, original - 1, (2 + runtime.streambufSlotCount) * sizeof(void*));
    void** slots = gVtable.entries + 2;
    gVtable.usable = replace(runtime, slots, kMsStreambufOverflow, reinterpret_cast<void*>(bufOverflow)) &&
                     replace(runtime, slots, kMsStreambufXsputn, reinterpret_cast<void*>(bufXsputn)) &&
                     replace(runtime, slots, kMsStreambufSync, reinterpret_cast<void*>(bufSync));
    return gVtable.usable ? gVtable.entries + 1 : nullptr;
}

// A stream's vbtable entry 1 (the offset of basic_ios) inside its room.
bool virtualBaseInside(void* stream) {
    const int32_t* vbtable = *static_cast<const int32_t* const*>(stream);
    return vbtable[1] >= static_cast<int32_t>(sizeof(void*)) &&
           vbtable[1] < static_cast<int32_t>(kObjectBytes - kGuardBytes);
}

}  // namespace

struct MsStringStream::Parts {
    const MsRuntime* runtime = nullptr;
    StringBuf buffer{};
    RuntimeObject stream{};
    Sink sink;
    const void* originalVtable = nullptr;  // set once the buffer is constructed
    bool streamMade = false;

    Parts() { buffer.sink = &sink; }
    ~Parts() {
        if (streamMade) runtime->ostreamDestroy(stream.bytes);
        if (originalVtable) {
            // Its own destructor, on its own vtable.
            *reinterpret_cast<const void**>(buffer.runtime.bytes) = originalVtable;
            runtime->streambufDestroy(buffer.runtime.bytes);
        }
    }

    bool make(const MsRuntime& found) {
        runtime = &found;
        buffer.runtime.fillGuard();
        runtime->streambufConstruct(buffer.runtime.bytes);
        originalVtable = *reinterpret_cast<const void* const*>(buffer.runtime.bytes);
        if (!buffer.runtime.guardIntact()) return false;
        void* const* ours = bufVtable(found, buffer.runtime.bytes);
        if (!ours) return false;
        *reinterpret_cast<void* const**>(buffer.runtime.bytes) = ours;

        stream.fillGuard();
        runtime->ostreamConstruct(stream.bytes, buffer.runtime.bytes, false, 1);
        streamMade = true;
        return stream.guardIntact() && virtualBaseInside(stream.bytes);
    }
};

MsStringStream::MsStringStream(size_t capacity) {
    const MsRuntime* runtime = msRuntime(MsRuntimeSearch::kLoadIfAbsent);
    if (!runtime) return;
    Parts* parts = new (std::nothrow) Parts;
    if (!parts) return;
    parts->sink.capacity = capacity;
    if (parts->make(*runtime)) {
        parts_ = parts;
    } else {
        delete parts;
    }
}

MsStringStream::~MsStringStream() { delete parts_; }

MsOstream* MsStringStream::stream() const {
    return parts_ ? reinterpret_cast<MsOstream*>(parts_->stream.bytes) : nullptr;
}

std::string MsStringStream::text() const {
    if (!parts_) return std::string();
    try {
        return parts_->sink.text;
    } catch (...) {
        return std::string();
    }
}

size_t MsStringStream::syncs() const { return parts_ ? parts_->sink.syncs : 0; }
