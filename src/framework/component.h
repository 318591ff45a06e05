// component.h - the plug-in's component: identity, class creation through
// the class factory, and the test hook.
#pragma once

#include <cstdint>

#include "kor/korclassfactory.h"
#include "kor/korcomponent.h"

/// The 16-byte build record handed out by IKorComponent::clcBinary.
class KorClcBinary : public virtual IKorClcBinary {
public:
    KorClcBinary();
    ~KorClcBinary() override;

    int32_t recordVersion() override { return version_; }
    const uint8_t* recordData() override { return data_; }
    int64_t recordSize() override { return size_; }

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "KorClcBinary"; }

private:
    int32_t version_ = 1;
    uint8_t* data_ = nullptr;
    int64_t size_ = 16;
};

class KorBaseComponent : public virtual IKorComponent, public virtual IKorCompInternal {
public:
    KorBaseComponent();
    ~KorBaseComponent() override;

    // IKorComponent
    void setServiceProvider(IKorServiceProvider* provider) override;
    void attach(void*, void*, void*) override {}
    int32_t createInstance(const KorID& classID, IKorUnknown** out) override;
    const char* buildStamp() override;
    IKorClcBinary* clcBinary() override;

    // IKorCompInternal
    void reservedSlot0(void*) override {}
    void reservedSlot1(void*) override {}
    const KorID* componentID() override;
    const char* componentName() override;
    int32_t classCount() override;
    bool firstClass(KorID& id) override;
    bool nextClass(KorID& id) override;
    const char* classNameOf(const KorID& classID) override;
    bool isLoaded() override { return true; }
    void runTests(IKorTestRunner* runner) override;

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "KorBaseComponent"; }
};

class KorBaseComponentFact : public IKorComponentFactory {
public:
    IKorComponent* createComponent() override;
};

/// The component ID constant and the component's static copy of it.
const KorID& korComponentIDConstant();
const KorID& korComponentID();
/// The component factory made at load, or null before.
KorBaseComponentFact* korComponentFactory();
/// The class factory the component forwards to (null before load).
IKorClassFactory*& korComponentClassFactory();

/// Components made by EntryPoint and not yet destroyed.
int32_t korLiveComponents();

/// What the plug-in does when the host lets go of it, set once at load (a
/// component linked without the plug-in's load order has none, and keeps
/// everything as it is).
struct KorHostRelease {
    /// Gives back, through the current provider, every service the module
    /// holds, the interpreter's too (the interpreter itself stays).
    void (*giveBackServices)() = nullptr;
    /// Takes the interpreter's services from the provider just set.
    void (*retakeServices)() = nullptr;
    /// Ends the interpreter when the host no longer holds it: false while it
    /// does.
    bool (*releaseInterpreter)() = nullptr;
    /// Forgets the provider once nothing of the host is held any more.
    void (*forgetProvider)() = nullptr;
};
void korSetHostRelease(const KorHostRelease& release);

/// The host may have given back its last reference (a component, the
/// interpreter): with no component left and the interpreter ended, every
/// service is given back and the provider forgotten, so that neither the
/// library's unload nor the process's exit handlers reach the host.
void korHostMayBeDone();

/// Unload step: frees the component factory and the class factory; EntryPoint
/// gives nothing afterwards.
void korFreeComponentStatics();

/// Load step: the component's identity, its factory and its class factory.
void korInitComponentStatics();
