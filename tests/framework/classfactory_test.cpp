// Class factory: registration, creation kinds, enumeration and table growth.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "testing/fresh_process.h"
#include "framework/classfactory.h"

namespace {

// Exercises the process-wide class table with a minimal class: item factories are registered under
// an ID, and the table is then asked to create, name, count and enumerate them. The tests expect
// exact counts, so each relies on starting with no classes registered. The item factories are
// static or never deleted, so they stay valid after the test body that registered them ends.
class Widget : public virtual IKorUnknown {
public:
    void queryInterface(const char* name, void** out, bool = false) override {
        if (!name) return;
        *out = korNameIs(name, "Widget") || korNameIs(name, "IKorUnknown") ? this : nullptr;
    }
    const char* className() const override { return "Widget"; }
};

// Only data1 varies, so the enumeration tests can identify a class by that field alone.
KorID idOf(uint32_t d1) { return KorID(d1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }

KOR_FRESH_TEST(ClassFactory, EmptyTable) {
    KorDefaultClassFactory* factory = defaultClassFactory();
    KorID id;
    EXPECT_EQ(factory->classCount(), 0);
    EXPECT_FALSE(factory->nextClass(id));  // before any firstClass: no cursor
    EXPECT_FALSE(factory->firstClass(id));
    EXPECT_FALSE(factory->nextClass(id));
    // A marker that is never dereferenced: starting from null would not tell an output left alone
    // from one that was cleared.
    IKorUnknown* out = reinterpret_cast<IKorUnknown*>(0x1);
    EXPECT_EQ(factory->createInstance(idOf(1), &out), 0);
    EXPECT_EQ(out, reinterpret_cast<IKorUnknown*>(0x1));  // untouched
    EXPECT_EQ(factory->classNameOf(idOf(1)), nullptr);
}

TEST(ClassFactory, CreationKinds) {
    static KorTClassItemFactory<Widget> perRequest("Widget", idOf(10));
    static KorSingletonTClassItemFactory<Widget> shared("SharedWidget", idOf(11));
    registerItemFactory(defaultClassFactory(), &perRequest);
    registerItemFactory(defaultClassFactory(), &shared);
    // A null factory must be ignored, which the count of 2 below confirms.
    registerItemFactory(defaultClassFactory(), nullptr);
    KorDefaultClassFactory* factory = defaultClassFactory();
    EXPECT_EQ(factory->classCount(), 2);

    IKorUnknown* a = nullptr;
    IKorUnknown* b = nullptr;
    EXPECT_EQ(factory->createInstance(idOf(10), &a), 1);
    EXPECT_EQ(factory->createInstance(idOf(10), &b), 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->refCount(), 0);
    // The count is still 0, so there is no reference to release and the caller deletes the object
    // directly.
    delete a;
    delete b;

    IKorUnknown* s1 = nullptr;
    IKorUnknown* s2 = nullptr;
    // The answer 2 marks a shared instance, against 1 for a new one; the test must not delete it,
    // as the factory holds its reference.
    EXPECT_EQ(factory->createInstance(idOf(11), &s1), 2);
    EXPECT_EQ(factory->createInstance(idOf(11), &s2), 2);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(s1->refCount(), 1);  // the factory's own reference only
    EXPECT_STREQ(factory->classNameOf(idOf(11)), "SharedWidget");

    // A second registration under the same ID replaces the first.
    static KorTClassItemFactory<Widget> replacement("Gadget", idOf(10));
    registerItemFactory(defaultClassFactory(), &replacement);
    EXPECT_EQ(factory->classCount(), 2);
    EXPECT_STREQ(factory->classNameOf(idOf(10)), "Gadget");
}

KOR_FRESH_TEST(ClassFactory, EnumerationYieldsEachIDOnceThenStaysAtTheEnd) {
    static std::vector<KorTClassItemFactory<Widget>*> factories;
    for (uint32_t d1 : {5u, 136u, 7u})  // 5 and 136 share a bucket of 131
        factories.push_back(new KorTClassItemFactory<Widget>("Widget", idOf(d1)));
    for (auto* f : factories) registerItemFactory(defaultClassFactory(), f);
    KorDefaultClassFactory* factory = defaultClassFactory();
    std::vector<uint32_t> seen;
    KorID id;
    for (bool more = factory->firstClass(id); more; more = factory->nextClass(id)) seen.push_back(id.data1);
    // 136 - 131 = 5, so 136 lands in the bucket of 5; registered later, it comes out first. 7
    // follows from its own bucket, although it was registered last.
    EXPECT_EQ(seen, (std::vector<uint32_t>{136, 5, 7}));  // bucket order, chain head first
    EXPECT_FALSE(factory->nextClass(id));
    // Running off the end leaves the last ID in place.
    EXPECT_EQ(id.data1, 7u);
    // A new firstClass starts over.
    EXPECT_TRUE(factory->firstClass(id));
    EXPECT_EQ(id.data1, 136u);
}

KOR_FRESH_TEST(ClassFactory, TableGrowsAtTheHundredAndFifthClass) {
    static std::vector<KorTClassItemFactory<Widget>*> factories;
    for (uint32_t i = 1; i <= 105; ++i) factories.push_back(new KorTClassItemFactory<Widget>("Widget", idOf(i)));
    // Stops one short, so the bucket count is seen just before and just after the 105th
    // registration.
    for (uint32_t i = 0; i < 104; ++i) registerItemFactory(defaultClassFactory(), factories[i]);
    EXPECT_EQ(KorDefaultClassFactory::table().bucketCount(), 131u);
    registerItemFactory(defaultClassFactory(), factories[104]);
    EXPECT_EQ(KorDefaultClassFactory::table().bucketCount(), 257u);
    std::set<uint32_t> seen;
    KorID id;
    for (bool more = defaultClassFactory()->firstClass(id); more; more = defaultClassFactory()->nextClass(id))
        EXPECT_TRUE(seen.insert(id.data1).second) << id.data1;
    // With no repeat found in the loop, 105 distinct IDs show that growth neither lost nor doubled
    // an entry.
    EXPECT_EQ(seen.size(), 105u);
}

}  // namespace
