// korobject.h - root classes of the object model.
//
// Every object exchanged with the host is an IKorUnknown: it carries one
// reference count and answers queries by name string. Interfaces derive
// virtually from IKorUnknown, so an object has exactly one count however many
// interfaces it implements. Objects are born with count 0; whoever keeps a
// pointer takes a reference. Once the host has handed over its service
// provider, counting goes through the host.
//
// Threads: nothing here locks. A module (the plug-in, or a host's copy of
// the runtime) is used by one thread at a time; a host that calls in from
// several threads serialises the calls itself. The script interpreter is
// stricter: it is used only by the thread that made it (iscriptinterpreter.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "kor/korcstring.h"
#include "kor/korhashmap.h"
#include "kor/korlist.h"
#include "kor/kortypes.h"

class IKorServiceProvider;

// Modules built for Windows by a GNU compiler lay their own objects out by
// the Itanium ABI and meet the host's compiler's layout at a boundary layer
// (faces and proxies made from the slot table): such a module's objects
// carry the link to their face.
#if defined(_WIN32) && defined(__GNUC__) && !defined(_MSC_VER)
#define KOR_ABI_BRIDGED 1
#endif

class KorObject {
public:
    virtual ~KorObject() = default;
};

class KorShared : public KorObject {
protected:
    int32_t refCount_ = 0;
};

class IKorUnknown : public KorShared {
public:
    /// Through the host's incRef when a provider is set, else locally.
    virtual void addRef();
    /// Through the host's decRef when a provider is set; destroys the object
    /// when the count reaches zero (locally the count reads -42 meanwhile).
    virtual void release();
    virtual int32_t refCount() const;
    /// Stores the interface or object called `name` in `*out` (null when the
    /// name is not answered); adds no reference: a caller that keeps the
    /// pointer takes one. With a null name, `out` points to a
    /// KorInterfaceList (owned by the caller) that receives the object's
    /// names. `flag` is passed as false, except by the plug-in's value
    /// conversion, which passes true when it asks a script value for its
    /// kind; no implementation may depend on it.
    virtual void queryInterface(const char* name, void** out, bool flag = false) = 0;
    /// The class's own name; static text, owned by the object's module.
    virtual const char* className() const = 0;

#if defined(KOR_ABI_BRIDGED)
    /// Frees the object's face, if it ever crossed to another module.
    ~IKorUnknown() override;
    /// The object's face in the host compiler's layout (null until it
    /// crosses), or, with bit 0 set, the proxy record when the object is a
    /// proxy of another module's object. Only the boundary layer uses it.
    uintptr_t abiLink_ = 0;
#endif
};

/// The one way to ask an object for an interface: `I` of `object` under its
/// lookup name, or under `name` for an object's class or another name it
/// answers; null when it has none (or `object` is null). Adds no reference.
template <typename I>
I* korQuery(IKorUnknown* object, const char* name = I::lookupName) {
    if (!object) return nullptr;
    void* out = nullptr;
    object->queryInterface(name, &out);
    return static_cast<I*>(out);
}

/// The names an object lists when asked with a null name.
struct KorInterfaceEntry {
    KorCString name;
    int32_t isClass = 0;
    KorCString owner;
};

class KorInterfaceList {
public:
    KorInterfaceList();
    ~KorInterfaceList();
    KorInterfaceList(const KorInterfaceList&) = delete;
    KorInterfaceList& operator=(const KorInterfaceList&) = delete;

    /// Appends a name (pushing class names on the class stack), unless the
    /// name is in the stop set, which empties the whole result for good.
    void addName(const char* name, int32_t isClass);
    /// Pops the class stack (or keeps the result empty once stopped).
    void endClass();

    KorList<KorCString>* classStack;
    KorList<KorInterfaceEntry>* entries;
    KorHashMap<KorCString, KorCString::HashFunc> stopSet;
    uint8_t stopFlag = 0;
};

/// The global service provider of this module: null until the host hands it
/// to the component. Not owned: no reference is taken, so the provider must
/// outlive every use of the module (a host hands its own copy of the
/// runtime the same provider with korSetServiceProvider, whose static
/// destructors may still use it; the plug-in gives its services back and
/// forgets the provider when the host lets go of it, korcomponent.h).
IKorServiceProvider* korServiceProvider();
void korSetServiceProvider(IKorServiceProvider* provider);

/// Reports a violated condition to the host's assertion handler and returns;
/// without a handler it writes the check on standard error and the process
/// ends with exit code 255.
void korAssert(const char* expression, const char* file, int32_t line);

// Helpers for queryInterface implementations.
inline bool korNameIs(const char* name, const char* candidate) { return std::strcmp(name, candidate) == 0; }
inline KorInterfaceList* korNameList(void** out) { return reinterpret_cast<KorInterfaceList*>(out); }

/// How a name of a query table shows when an object is asked for its names.
enum class KorListing : int32_t { kInterface = 0, kClass = 1, kUnlisted = -1 };

/// One name an object answers in queryInterface, and what it gives for it.
struct KorQueryEntry {
    const char* name;
    void* answer;
    KorListing listing;
};

/// Answers queryInterface from a table: `*out` = the answer of the entry
/// called `name`, or null. With a null name `out` is the KorInterfaceList,
/// which receives the listed entries in table order. True when the name was
/// found or the names were listed, so that a derived class can fall back to
/// its base's answer on false.
bool korAnswerQuery(const char* name, void** out, std::initializer_list<KorQueryEntry> table);

/// Disposes of an object nobody holds (reference count 0): takes a reference
/// and gives it back. Nothing for null.
void korDispose(IKorUnknown* object);

#if defined(KOR_ABI_BRIDGED)
/// The boundary layer's release of a face (or a proxy record) when its
/// object goes; set once by that layer.
void korAbiSetFaceRelease(void (*release)(uintptr_t link));
#endif
