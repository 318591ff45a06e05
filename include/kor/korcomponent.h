// korcomponent.h - the component a plug-in hands to the host through its one
// exported function, EntryPoint.
#pragma once

#include <cstdint>

#include "kor/korid.h"
#include "kor/korobject.h"

/// The record object returned by IKorComponent::clcBinary: one static
/// object of the plug-in, kept until unload; a reference taken and given
/// back never destroys it.
class IKorClcBinary : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorClcBinary";
    virtual int32_t recordVersion() = 0;
    /// Slot 1: the record's recordSize() bytes, owned by the record.
    virtual const uint8_t* recordData() = 0;
    virtual int64_t recordSize() = 0;
};

/// The host's test runner handed to runTests (lent for the call); slot 0
/// runs one registered test.
class IKorTestRunner {
public:
    virtual void runTest(void* test) = 0;

protected:
    ~IKorTestRunner() = default;
};

/// The component: one per EntryPoint call, born with count 0 (the host takes
/// the first reference). When the host has released every component and its
/// references on the interpreter, that last release ends the interpreter
/// (finalising the runtime it started; script/iscriptinterpreter.h says
/// when a runtime stays), gives back through the provider every service
/// the plug-in held, and forgets the provider: from then on neither the
/// library's unload nor, for a library never closed, the process's exit
/// handlers call the host or its provider, which may be gone by then (freed,
/// or on main's stack). Unloading the library afterwards frees the class
/// factory, the pool and the cursor; while a component is still held,
/// unloading frees none of it. A later EntryPoint starts over: hand the new
/// component the provider again. Its queryInterface
/// answers "KorBaseComponent", "IKorUnknown", "IKorComponent" and
/// "IKorCompInternal", and lists no names. Called by one thread at a time.
class IKorComponent : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorComponent";
    /// Slot 0: makes `provider` the module's service provider (not owned;
    /// one for the whole plug-in, so a later call on any component replaces
    /// it). Call once, before anything else: until then no service is found
    /// and counting is local. Replacing a provider, or setting null, first
    /// gives back through the old one every service the plug-in holds (the
    /// old provider may go once the call returns); the interpreter takes its
    /// script factory again from the new one.
    virtual void setServiceProvider(IKorServiceProvider* provider) = 0;
    /// Slot 1: reserved for the host; does nothing in plug-ins.
    virtual void attach(void* a, void* b, void* c) = 0;
    /// Slot 2: see IKorClassFactory::createInstance (kinds 0, 1, 2; classes
    /// and IDs in korclassids.h); `*out` carries no reference of the
    /// caller's (take one to keep it) and is left untouched for kind 0, so
    /// set it to null first.
    virtual int32_t createInstance(const KorID& classID, IKorUnknown** out) = 0;
    /// Slot 3: static text of the plug-in, valid until unload.
    virtual const char* buildStamp() = 0;
    /// Slot 4: the component's record, the same object on every call.
    virtual IKorClcBinary* clcBinary() = 0;
};

class IKorCompInternal : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorCompInternal";
    /// Slots 0 and 1: reserved for the host; ignored by plug-ins.
    virtual void reservedSlot0(void* arg) = 0;
    virtual void reservedSlot1(void* arg) = 0;
    /// Slots 2 to 4: the component's ID (korPythonComponentID()), its name
    /// ("PythonComponent") and build stamp: static data of the plug-in,
    /// valid until unload.
    virtual const KorID* componentID() = 0;
    virtual const char* componentName() = 0;
    virtual const char* buildStamp() = 0;
    /// Slots 5 to 8: the class factory's, forwarded (IKorClassFactory).
    virtual int32_t classCount() = 0;
    virtual bool firstClass(KorID& id) = 0;
    virtual bool nextClass(KorID& id) = 0;
    virtual const char* classNameOf(const KorID& classID) = 0;
    /// Slot 9: always true.
    virtual bool isLoaded() = 0;
    /// Slot 10: runs the component's registered tests through `runner` (this
    /// plug-in registers none); with a null runner it reports, through
    /// "IKorErrorService" when offered, that there is no test service and
    /// then the provider's testQuery() character. A call from inside a
    /// runner returns at once.
    virtual void runTests(IKorTestRunner* runner) = 0;
};

class IKorComponentFactory {
public:
    virtual ~IKorComponentFactory() = default;
    virtual IKorComponent* createComponent() = 0;
};

/// The exported function: 1 and a new component (count 0) with *version 100,
/// or 0 with nothing written when either pointer is null. May be called more
/// than once; each call makes a new component. Lets no exception out.
using KorEntryPointFn = int32_t (*)(int32_t* version, IKorComponent** component);

/// Calls the EntryPoint `entry` (the address the library gives for
/// KOR_ENTRY_POINT_NAME) and returns what it returns. A host built for
/// Windows by a GNU compiler meets the plug-in in the host compiler's
/// layout: the component comes back as an object of the host's own layout
/// (a proxy), and everything reached through it crosses the same way. 0
/// for a null entry point.
int32_t korCallEntryPoint(KorEntryPointFn entry, int32_t* version, IKorComponent** component);
#define KOR_ENTRY_POINT_NAME "EntryPoint"
