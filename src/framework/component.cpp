// component.cpp - the component object, its build record and its test hook.
#include "framework/component.h"

#include <cstring>

#include "framework/classfactory.h"
#include "kor/korclassids.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/plxalloc.h"
#include "kor/services/ikorerrorservice.h"

namespace {

const char* const kComponentName = kKorPythonComponentName;
const char* const kBuildStamp = "2011-10-27 13:41";

// The build record's value, fixed when the plug-in is built.
constexpr uint8_t kClcRecord[16] = {0x4B, 0x4F, 0x52, 0x50, 0x59, 0x32, 0x37, 0x00,
                                    0x20, 0x11, 0x10, 0x27, 0x13, 0x41, 0x00, 0x01};

KorID* gComponentIDConstant = nullptr;
KorID* gComponentID = nullptr;
KorBaseComponentFact* gComponentFactory = nullptr;
// Borrowed from defaultClassFactory, not owned: unloading only clears this pointer, and
// korFreeClassFactory deletes the object. The component's methods test it for null, so once it is
// cleared they give 0, false or null.
IKorClassFactory* gClassFactory = nullptr;

// Tests registered with the component; nothing in this plug-in adds any.
struct KorTestRegistry {
    int32_t capacity = 0;
    void** entries = nullptr;
    int32_t count = 0;
};
KorTestRegistry* gTestRegistry = nullptr;
bool gRunningTests = false;

KorTestRegistry* testRegistry() {
    // Made at the first runTests that has a runner. Tests are read from index 1, so of the 21
    // zeroed slots slot 0 stays unused and 20 can hold a test.
    if (!gTestRegistry) {
        gTestRegistry = new KorTestRegistry();
        gTestRegistry->capacity = plxMalloc(&gTestRegistry->entries, 21);
        std::memset(gTestRegistry->entries, 0, sizeof(void*) * 21);
    }
    return gTestRegistry;
}

void reportTestService(const KorWString& message) {
    SPtr<IKorErrorService> errors;
    errors.acquire();
    if (!errors) return;
    const int32_t level = 1;
    errors->reportError(message, &level, &korEmptyDetailString());
}

}  // namespace

// korInitComponentStatics must have run before either ID is asked for: both pointers are null
// until then.
const KorID& korComponentIDConstant() { return *gComponentIDConstant; }
const KorID& korComponentID() { return *gComponentID; }
KorBaseComponentFact* korComponentFactory() { return gComponentFactory; }

void korFreeComponentStatics() {
    delete gComponentFactory;
    gComponentFactory = nullptr;
    // Clears the borrowed pointer before the object behind it is deleted. The two ID pointers stay
    // as they are, since they point to function statics and not to heap objects.
    gClassFactory = nullptr;
    korFreeClassFactory();
}
IKorClassFactory*& korComponentClassFactory() { return gClassFactory; }

void korInitComponentStatics() {
    static KorID constant(korPythonComponentID());
    gComponentIDConstant = &constant;
    static KorID copy(constant);
    gComponentID = &copy;
    gComponentFactory = new KorBaseComponentFact();
    gClassFactory = defaultClassFactory();
}

KorClcBinary::KorClcBinary() {
    data_ = new uint8_t[16];
    std::memcpy(data_, kClcRecord, sizeof kClcRecord);
}

KorClcBinary::~KorClcBinary() { delete[] data_; }

void KorClcBinary::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"KorClcBinary", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorClcBinary", static_cast<IKorClcBinary*>(this), KorListing::kInterface},
                   });
}

namespace {
int32_t gLiveComponents = 0;
KorHostRelease gHostRelease;
// Set while the host's hold is given back: the releases it makes must not
// start it again.
bool gReleasingHost = false;
}  // namespace

KorBaseComponent::KorBaseComponent() { ++gLiveComponents; }
KorBaseComponent::~KorBaseComponent() {
    --gLiveComponents;
    korHostMayBeDone();
}
int32_t korLiveComponents() { return gLiveComponents; }

void korSetHostRelease(const KorHostRelease& release) { gHostRelease = release; }

void korHostMayBeDone() {
    if (gLiveComponents > 0 || gReleasingHost || !gHostRelease.releaseInterpreter) return;
    gReleasingHost = true;
    if (gHostRelease.releaseInterpreter()) {
        gHostRelease.giveBackServices();
        gHostRelease.forgetProvider();
    }
    gReleasingHost = false;
}

void KorBaseComponent::setServiceProvider(IKorServiceProvider* provider) {
    // What was taken through the provider goes back through it, while the
    // host still has it: a null provider, or another one, means the old one
    // may go next.
    IKorServiceProvider* previous = korServiceProvider();
    if (previous && previous != provider && gHostRelease.giveBackServices) {
        gReleasingHost = true;
        gHostRelease.giveBackServices();
        gReleasingHost = false;
    }
    korSetServiceProvider(provider);
    if (provider && provider != previous && gHostRelease.retakeServices) gHostRelease.retakeServices();
}

int32_t KorBaseComponent::createInstance(const KorID& classID, IKorUnknown** out) {
    // Only this case writes null to `*out`; for an unknown class ID the factory returns 0 and
    // leaves `*out` as it was.
    if (!gClassFactory) {
        *out = nullptr;
        return 0;
    }
    return gClassFactory->createInstance(classID, out);
}

const char* KorBaseComponent::buildStamp() { return kBuildStamp; }

IKorClcBinary* KorBaseComponent::clcBinary() {
    // Destroyed with the module's statics. It is no heap object, so it keeps
    // a reference of its own: a host that takes one and gives it back must
    // not bring the count to zero, which would delete it.
    static KorClcBinary record;
    // As a static initialiser the addRef runs once, at the first call; as a plain statement it
    // would add a reference at each call.
    static const bool held = (record.addRef(), true);
    (void)held;
    return &record;
}

const KorID* KorBaseComponent::componentID() { return gComponentID; }
const char* KorBaseComponent::componentName() { return kComponentName; }

int32_t KorBaseComponent::classCount() { return gClassFactory ? gClassFactory->classCount() : 0; }

bool KorBaseComponent::firstClass(KorID& id) { return gClassFactory ? gClassFactory->firstClass(id) : false; }

bool KorBaseComponent::nextClass(KorID& id) { return gClassFactory ? gClassFactory->nextClass(id) : false; }

const char* KorBaseComponent::classNameOf(const KorID& classID) {
    return gClassFactory ? gClassFactory->classNameOf(classID) : nullptr;
}

void KorBaseComponent::runTests(IKorTestRunner* runner) {
    // The flag turns a call made from inside a running test into a no-op. Both ways out below must
    // clear it, or later calls would do nothing.
    if (gRunningTests) return;
    gRunningTests = true;
    if (runner) {
        KorTestRegistry* registry = testRegistry();
        // Runs from 1 up to and including `count`: with count 0 no test runs, with count 2
        // entries[1] and entries[2] do.
        for (int32_t i = 1; i <= registry->count; ++i) runner->runTest(registry->entries[i]);
        gRunningTests = false;
        return;
    }
    reportTestService(KorWString("Unable to get test service"));
    if (IKorServiceProvider* provider = korServiceProvider()) {
        const char answer = provider->testQuery();
        reportTestService(KorWString(answer));
    }
    gRunningTests = false;
}

void KorBaseComponent::queryInterface(const char* name, void** out, bool) {
    // The component lists no names.
    if (!name) return;
    korAnswerQuery(name, out,
                   {
                       {"KorBaseComponent", static_cast<IKorComponent*>(this), KorListing::kUnlisted},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorComponent", static_cast<IKorComponent*>(this), KorListing::kUnlisted},
                       {"IKorCompInternal", static_cast<IKorCompInternal*>(this), KorListing::kUnlisted},
                   });
}

IKorComponent* KorBaseComponentFact::createComponent() { return new KorBaseComponent(); }
