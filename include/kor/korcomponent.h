// korcomponent.h - the component a plug-in hands to the host through its one
// exported function, EntryPoint.
#pragma once

#include <cstdint>

#include "kor/korid.h"
#include "kor/korobject.h"

/// The record object returned by IKorComponent::clcBinary.
class IKorClcBinary : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorClcBinary";
    virtual int32_t recordVersion() = 0;
    virtual const uint8_t* recordData() = 0;
    virtual int64_t recordSize() = 0;
};

/// The host's test runner handed to runTests; slot 0 runs one test.
class IKorTestRunner {
public:
    virtual void runTest(void* test) = 0;

protected:
    ~IKorTestRunner() = default;
};

/// The component: one per EntryPoint call, born with count 0 (the host takes
/// the first reference). When the host has released every component, and
/// every object it made, unloading the library frees what the plug-in made:
/// the interpreter (finalising the runtime it started, releasing the
/// services it held), the class factory, the pool and the cursor.
class IKorComponent : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorComponent";
    /// Slot 0: makes `provider` the module's service provider (not owned).
    /// Call once, before anything else: until then no service is found and
    /// counting is local.
    virtual void setServiceProvider(IKorServiceProvider* provider) = 0;
    /// Slot 1: reserved for the host; does nothing in plug-ins.
    virtual void attach(void* a, void* b, void* c) = 0;
    /// Slot 2: see IKorClassFactory::createInstance; `*out` carries no
    /// reference of the caller's (take one to keep it).
    virtual int32_t createInstance(const KorID& classID, IKorUnknown** out) = 0;
    virtual const char* buildStamp() = 0;
    virtual IKorClcBinary* clcBinary() = 0;
};

class IKorCompInternal : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorCompInternal";
    /// Slots 0 and 1: reserved for the host; ignored by plug-ins.
    virtual void reservedSlot0(void* arg) = 0;
    virtual void reservedSlot1(void* arg) = 0;
    virtual const KorID* componentID() = 0;
    virtual const char* componentName() = 0;
    virtual const char* buildStamp() = 0;
    virtual int32_t classCount() = 0;
    virtual bool firstClass(KorID& id) = 0;
    virtual bool nextClass(KorID& id) = 0;
    virtual const char* classNameOf(const KorID& classID) = 0;
    /// Slot 9: true once the component is loaded.
    virtual bool isLoaded() = 0;
    /// Slot 10: runs the component's registered tests through `runner`.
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
#define KOR_ENTRY_POINT_NAME "EntryPoint"
