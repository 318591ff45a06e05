// abi_support.h - what the generated boundary layer is made of: the
// descriptor of an entry of the slot table, faces and proxies.
//
// A module built by a GNU compiler lays its objects out by the Itanium C++
// ABI; the host's compiler, and so every object that crosses between
// modules on Windows, uses Microsoft's. The boundary keeps the two apart:
//  - a face is a block of memory in Microsoft's layout standing for one GNU
//    object: its IKorUnknown part ([vfptr][count]) and one part per
//    interface ([vfptr][vbptr] with the part's own vbtable), whose slots
//    call the GNU object. It lives as long as that object: ~IKorUnknown
//    frees it;
//  - a proxy is a GNU object implementing one interface by calling the
//    slots of a Microsoft-layout part. It holds no count of its own (every
//    count is the object's), so proxies are kept, one per part and
//    interface, until the module is unloaded.
// A face handed back becomes its GNU object again, and a proxy handed back
// its Microsoft part, so nothing is wrapped twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <string>

#include "abi/abi_scope.h"
#include "kor/korobject.h"

struct MsOstream;

namespace korabi {

class Proxy;

/// One entry of the slot table that crosses modules.
struct Interface {
    const char* name;              // the lookup name
    const char* const* aliases;    // class names answered with this part (null-ended)
    bool hasVftable;               // false for an interface without own slots
    const void* const* msVftable;  // the table of this module's faces
    const Interface* secondBase;   // the vbtable's entry 2, or null
    void* (*gnuSecondBase)(void* gnu);
    IKorUnknown* (*gnuUnknown)(void* gnu);
    Proxy* (*makeProxy)(void* ms);
    void* (*proxyPart)(Proxy* proxy);
};

extern const Interface kIKorUnknown;
extern const Interface* const kInterfaces[];
extern const int kInterfaceCount;

struct Face;

/// One interface part of a face. The host holds `&vftable` (or `&vbptr`
/// for an interface without own slots).
struct FacePart {
    const void* const* vftable;
    const int32_t* vbptr;
    int32_t vbtable[4];
    Face* face;
    void* gnu;  // the GNU object's part of the same interface
    const Interface* iface;
};

/// A lent object of a plain class (no IKorUnknown), in Microsoft's layout.
struct PlainFace {
    const void* const* vftable;
    void* gnu;
};

/// The part a face slot was called on.
inline FacePart* facePart(void* self) { return static_cast<FacePart*>(self); }

/// A result the callee writes only when it has one: whether it wrote is
/// told by this mark, which nobody reads through.
void* untouched();

/// Slot `index` of the Microsoft-layout part `ms`.
inline void* slot(void* ms, int index) { return (*static_cast<void* const* const*>(ms))[index]; }

/// The Microsoft-layout part of the object `unknown` for `iface` (a face
/// of this module, or the part behind a proxy); null for null.
void* exportPart(IKorUnknown* unknown, void* gnuPart, const Interface* iface);
template <typename I>
void* toMs(I* gnu, const Interface* iface) {
    return gnu ? exportPart(static_cast<IKorUnknown*>(gnu), gnu, iface) : nullptr;
}
/// The GNU part for the Microsoft-layout part `ms` of interface `iface`.
void* toGnu(void* ms, const Interface* iface);
/// The same for a part found by an interface's lookup name (getService).
void* toMsNamed(const char* name, void* gnuPart);
void* toGnuNamed(const char* name, void* ms);

/// The count a host's incRef or decRef is handed for the object whose own
/// count is `count`: the count word of its face's IKorUnknown part (where the
/// host's compiler keeps it), made equal first; `count` itself for an object
/// that never crossed. countFromHost copies the host's result back.
int32_t* countForHost(int32_t* count);
void countFromHost(int32_t* count, int32_t* hostCount);

/// The interface called `name` (its lookup name or an alias), or null.
const Interface* interfaceNamed(const char* name);

/// The GNU side of a proxy: the Microsoft-layout part it calls.
class Proxy {
public:
    Proxy(IKorUnknown* self, void* ms, const Interface* iface);
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    void* msPart() const { return ms_; }
    /// Found through the part's vbtable at every call: the part may belong
    /// to a newer object than the one the proxy was made for.
    void* msUnknown() const;
    const Interface* iface() const { return iface_; }

    // Kept by the registry, under its lock.
    void* objectKey = nullptr;  // the object's IKorUnknown part when made
    bool pinned = false;        // kept without a reference (the provider)
    bool shared = false;        // reached from another thread: kept
    const void* owner = nullptr;
    bool awaitingScope = false;    // in the list of the scope it was made in
    bool awaitingRelease = false;  // in the outermost scope's list
    bool idle = false;             // unused, kept for taking up again
    uint64_t idleSerial = 0;

protected:
    void proxyAddRef();
    void proxyRelease();
    int32_t proxyRefCount() const;
    void proxyQuery(const char* name, void** out, bool flag);
    const char* proxyClassName() const;
    /// The part of the second virtual base (IScriptInterpreter of V2).
    void* secondBase() const;

    void* ms_;
    const Interface* iface_;
};

/// Keeps `proxy` (a GNU pointer made by toGnu) until unload: an object that
/// the module keeps without a reference, as the host's provider and
/// command table.
void pin(void* gnuPart, const Interface* iface);

/// A class returned by value through the result pointer that follows `this`.
template <typename T>
class Returned {
public:
    Returned() = default;
    Returned(const Returned&) = delete;
    Returned& operator=(const Returned&) = delete;
    T* slot() { return reinterpret_cast<T*>(storage_); }
    T take() {
        T value(static_cast<T&&>(*slot()));
        slot()->~T();
        return value;
    }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

/// The Microsoft-runtime stream to hand on for a GNU stream: the host's own
/// stream when `out` writes to one, else a string stream of that runtime
/// whose text goes to `out` at finish().
class MsOstreamTarget {
public:
    explicit MsOstreamTarget(std::ostream& out);
    ~MsOstreamTarget();
    MsOstreamTarget(const MsOstreamTarget&) = delete;
    MsOstreamTarget& operator=(const MsOstreamTarget&) = delete;
    MsOstream* stream() const { return stream_; }
    void finish();

private:
    std::ostream& out_;
    MsOstream* stream_ = nullptr;
    void* own_ = nullptr;  // the MsStringStream made here, if any
};

}  // namespace korabi
