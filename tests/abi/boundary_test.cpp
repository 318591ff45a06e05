// The boundary layer on its own: this module's objects seen in the host
// compiler's layout (faces), and objects of that layout seen here (proxies).
// The foreign object is built by hand the way that compiler lays out a class
// deriving from IScriptValueInt, so the test reads and calls exactly the
// slots and vbtable offsets the host's code would.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/abi_support.h"
#include "kor/kit/korkitvalues.h"
#include "kor/korcomponent.h"

namespace korabi {
extern const Interface kIScriptValue;
extern const Interface kIScriptValueInt;
extern const Interface kIKorComponent;
}  // namespace korabi

namespace kortest {
namespace {

using korabi::Proxy;

// An object of the host compiler's layout: the IScriptValueInt part
// ([vfptr][vbptr]) and then the virtual base IKorUnknown ([vfptr][count]).
struct MsInt {
    const void* const* intTable;
    const int32_t* vbptr;
    const void* const* unknownTable;
    int32_t count;
    int32_t value;
    int addRefs;
    int releases;
};

// vbtable: entry 0 back to the part's start, entry 1 on to IKorUnknown.
const int32_t kMsIntVbtable[] = {-8, 8};

MsInt* fromUnknown(void* self) { return reinterpret_cast<MsInt*>(static_cast<char*>(self) - 16); }

void msSet(void* self, int32_t value) { static_cast<MsInt*>(self)->value = value; }
int32_t msGet(void* self) { return static_cast<MsInt*>(self)->value; }
void* msDestroy(void* self, unsigned) { return self; }
void msAddRef(void* self) { ++fromUnknown(self)->addRefs; }
void msRelease(void* self) { ++fromUnknown(self)->releases; }
int32_t msRefCount(void* self) { return fromUnknown(self)->addRefs - fromUnknown(self)->releases; }
void msQuery(void* self, const char* name, void** out, bool) {
    MsInt* object = fromUnknown(self);
    *out = nullptr;
    if (!name) return;
    if (std::strcmp(name, "IScriptValueInt") == 0) *out = object;
    if (std::strcmp(name, "IKorUnknown") == 0) *out = &object->unknownTable;
}
const char* msClassName(void*) { return "MsInt"; }

const void* const kMsIntTable[] = {nullptr, reinterpret_cast<const void*>(&msSet),
                                   reinterpret_cast<const void*>(&msGet)};
const void* const kMsUnknownTable[] = {
    nullptr,
    reinterpret_cast<const void*>(&msDestroy),
    reinterpret_cast<const void*>(&msAddRef),
    reinterpret_cast<const void*>(&msRelease),
    reinterpret_cast<const void*>(&msRefCount),
    reinterpret_cast<const void*>(&msQuery),
    reinterpret_cast<const void*>(&msClassName),
};

MsInt makeMsInt(int32_t value) { return MsInt{kMsIntTable + 1, kMsIntVbtable, kMsUnknownTable + 1, 0, value, 0, 0}; }

IScriptValueInt* proxyOf(MsInt* object) {
    return static_cast<IScriptValueInt*>(korabi::toGnu(object, &korabi::kIScriptValueInt));
}

Proxy* recordOf(IKorUnknown* proxy) { return reinterpret_cast<Proxy*>(proxy->abiLink_ & ~static_cast<uintptr_t>(1)); }

// The host compiler's way to the IKorUnknown part of an interface part.
void* msUnknownOf(void* part) {
    char* vbptrAt = static_cast<char*>(part) + sizeof(void*);
    return vbptrAt + (*reinterpret_cast<const int32_t* const*>(vbptrAt))[1];
}

template <typename R, typename... A>
R msCall(void* part, int slot, A... args) {
    return reinterpret_cast<R (*)(void*, A...)>((*static_cast<void* const* const*>(part))[slot])(part, args...);
}

TEST(BoundaryProxy, CallsTheForeignSlotsAndCountsThroughItsRoot) {
    MsInt object = makeMsInt(41);
    IScriptValueInt* value = proxyOf(&object);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->get(), 41);
    value->set(42);
    EXPECT_EQ(object.value, 42);
    value->addRef();
    value->release();
    EXPECT_EQ(object.addRefs, 1);
    EXPECT_EQ(object.releases, 1);
    EXPECT_STREQ(value->className(), "MsInt");
    // The same part is the same proxy, and handed back it is the part itself.
    EXPECT_EQ(proxyOf(&object), value);
    EXPECT_EQ(korabi::toMs(value, &korabi::kIScriptValueInt), &object);
}

TEST(BoundaryProxy, QueriesAnswerProxiesOfTheSameObject) {
    MsInt object = makeMsInt(5);
    IScriptValueInt* value = proxyOf(&object);
    void* root = nullptr;
    value->queryInterface("IKorUnknown", &root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(korabi::toMs(static_cast<IKorUnknown*>(root), &korabi::kIKorUnknown), &object.unknownTable);
    void* again = nullptr;
    static_cast<IKorUnknown*>(root)->queryInterface("IScriptValueInt", &again);
    EXPECT_EQ(again, value);
    void* none = reinterpret_cast<void*>(1);
    value->queryInterface("IScriptValueBool", &none);
    EXPECT_EQ(none, nullptr);
}

TEST(BoundaryProxy, AProxyNothingHoldsGoesIdleWhenItsCallEnds) {
    MsInt unheld = makeMsInt(1);
    MsInt held = makeMsInt(2);
    IScriptValueInt* a = nullptr;
    IScriptValueInt* b = nullptr;
    {
        korabi::Scope call;
        a = proxyOf(&unheld);
        b = proxyOf(&held);
        b->addRef();
        EXPECT_FALSE(recordOf(a)->idle);
    }
    EXPECT_TRUE(recordOf(a)->idle);
    EXPECT_FALSE(recordOf(b)->idle) << "a reference of this module keeps it";
    // Taken up again by the next call that meets the same part.
    {
        korabi::Scope call;
        EXPECT_EQ(proxyOf(&unheld), a);
        EXPECT_FALSE(recordOf(a)->idle);
    }
    // Its last reference gone inside a call, the other one goes idle too.
    {
        korabi::Scope call;
        b->release();
    }
    EXPECT_TRUE(recordOf(b)->idle);
}

TEST(BoundaryFace, TheHostsCompilerReachesEverySlotAndTheOneRoot) {
    IPtr<IKorUnknown> keep;
    auto* number = new KorKitInt(17);
    keep.reset(static_cast<IScriptValueInt*>(number));
    void* intPart = korabi::toMs(static_cast<IScriptValueInt*>(number), &korabi::kIScriptValueInt);
    void* valuePart = korabi::toMs(static_cast<IScriptValue*>(number), &korabi::kIScriptValue);
    ASSERT_NE(intPart, nullptr);
    ASSERT_NE(valuePart, nullptr);
    EXPECT_NE(intPart, valuePart);

    EXPECT_EQ(msCall<int32_t>(intPart, 1), 17);  // get
    msCall<void, int32_t>(intPart, 0, 23);       // set
    EXPECT_EQ(number->get(), 23);
    EXPECT_STREQ(msCall<const char*>(valuePart, 0), "int");  // kindName

    // Both parts lead to one IKorUnknown part, whose slots are the object's.
    void* root = msUnknownOf(intPart);
    EXPECT_EQ(msUnknownOf(valuePart), root);
    const int32_t before = number->refCount();
    msCall<void>(root, 1);  // addRef
    EXPECT_EQ(msCall<int32_t>(root, 3), before + 1);
    msCall<void>(root, 2);  // release
    EXPECT_EQ(number->refCount(), before);

    // A query through the root answers the part, which comes back as the object.
    void* found = nullptr;
    msCall<void, const char*, void**, bool>(root, 4, "IScriptValueInt", &found, false);
    EXPECT_EQ(found, intPart);
    EXPECT_EQ(korabi::toGnu(found, &korabi::kIScriptValueInt), static_cast<IScriptValueInt*>(number));
    msCall<void, const char*, void**, bool>(root, 4, "IKorUnknown", &found, false);
    EXPECT_EQ(found, root);
    msCall<void, const char*, void**, bool>(root, 4, "IScriptValueBool", &found, false);
    EXPECT_EQ(found, nullptr);
}

// A component of the host compiler's layout whose createInstance knows no
// class: it must not write the result.
struct MsComponent {
    const void* const* table;
    const int32_t* vbptr;
    const void* const* unknownTable;
    int32_t count;
};
const int32_t kMsComponentVbtable[] = {-8, 8};
int32_t msNoInstance(void*, const KorID*, void**) { return 0; }
const void* const kMsComponentTable[] = {nullptr, nullptr, nullptr, reinterpret_cast<const void*>(&msNoInstance)};

TEST(BoundaryProxy, AResultTheCalleeLeavesAloneStaysAsItWas) {
    MsComponent object{kMsComponentTable + 1, kMsComponentVbtable, kMsUnknownTable + 1, 0};
    auto* component = static_cast<IKorComponent*>(korabi::toGnu(&object, &korabi::kIKorComponent));
    IKorUnknown* out = reinterpret_cast<IKorUnknown*>(0x1);
    EXPECT_EQ(component->createInstance(KorID(), &out), 0);
    EXPECT_EQ(out, reinterpret_cast<IKorUnknown*>(0x1));
}

}  // namespace
}  // namespace kortest
