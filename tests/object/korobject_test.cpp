// Object model: counting with and without the host, queries by name, name
// listing with a stop set, smart pointers and the assertion reporter.
#include <gtest/gtest.h>

#include "testing/fresh_process.h"
#include "testing/test_services.h"
#include "kor/korobject.h"
#include "kor/korptr.h"

namespace {

// The virtual base gives a class with several interfaces one shared IKorUnknown part, so
// DerivedThing has one reference count and one identity whichever interface it is reached through.
class IFirst : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IFirst";
    virtual int first() = 0;
};
class ISecond : public virtual IKorUnknown {
public:
    // This spelling has to match the name in DerivedThing's query table exactly, because the
    // lookup is case-sensitive.
    static constexpr const char* lookupName = "ISecond";
    virtual int second() = 0;
};

// An implementation class and one derived from it, each adding an interface.
class BaseThing : public virtual IFirst {
public:
    static int destroyed;
    static int countDuringDestruction;
    ~BaseThing() override {
        ++destroyed;
        countDuringDestruction = refCount();
    }
    int first() override { return 1; }
    void queryInterface(const char* name, void** out, bool = false) override {
        korAnswerQuery(name, out,
                       {
                           {"BaseThing", this, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IFirst", static_cast<IFirst*>(this), KorListing::kInterface},
                       });
    }
    const char* className() const override { return "BaseThing"; }
};
int BaseThing::destroyed = 0;
int BaseThing::countDuringDestruction = 0;

class DerivedThing : public BaseThing, public virtual ISecond {
public:
    int second() override { return 2; }
    void queryInterface(const char* name, void** out, bool flag = false) override {
        const bool answered =
            korAnswerQuery(name, out,
                           {
                               {"DerivedThing", this, KorListing::kClass},
                               {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                               {"ISecond", static_cast<ISecond*>(this), KorListing::kInterface},
                           });
        if (name && answered) return;
        BaseThing::queryInterface(name, out, flag);
        if (!name) korNameList(out)->endClass();
    }
    const char* className() const override { return "DerivedThing"; }
};

void* query(IKorUnknown* object, const char* name) {
    // The output starts as a non-null value so that a refusal which left it untouched would fail
    // the nullptr checks.
    void* out = reinterpret_cast<void*>(1);
    object->queryInterface(name, &out);
    return out;
}

// This runs in a fresh process and never touches KorHost, because a host set up by another test
// would take over the counting.
KOR_FRESH_TEST(ReferenceCounting, LocalCountDestroysAtZeroAndMarksTheObject) {
    BaseThing::destroyed = 0;
    auto* thing = new DerivedThing();
    // A new object starts at zero and its creator holds no reference. The first addRef() makes it
    // 1, and the release() that brings it back to 0 deletes it.
    EXPECT_EQ(thing->refCount(), 0);
    thing->addRef();
    thing->addRef();
    EXPECT_EQ(thing->refCount(), 2);
    thing->release();
    EXPECT_EQ(BaseThing::destroyed, 0);
    thing->release();
    EXPECT_EQ(BaseThing::destroyed, 1);
    EXPECT_EQ(BaseThing::countDuringDestruction, -42);
}

TEST(ReferenceCounting, HostDecidesDestruction) {
    kortest::TestServices& host = kortest::TestServices::instance();
    BaseThing::destroyed = 0;
    auto* thing = new DerivedThing();
    const int incBefore = host.provider().incRefCalls();
    thing->addRef();
    EXPECT_EQ(host.provider().incRefCalls(), incBefore + 1);
    EXPECT_EQ(thing->refCount(), 1);
    thing->addRef();
    thing->release();
    EXPECT_EQ(BaseThing::destroyed, 0);
    thing->release();  // the host's decRef reports zero
    EXPECT_EQ(BaseThing::destroyed, 1);
    EXPECT_EQ(BaseThing::countDuringDestruction, 0);  // no -42 mark through the host
}

// korDispose() is for an object that may have no holder: at count 0 it destroys it, at count 1 it
// leaves both object and count alone. A null pointer is accepted.
TEST(Disposal, DestroysAnObjectNobodyHoldsAndSparesAHeldOne) {
    BaseThing::destroyed = 0;
    korDispose(new DerivedThing());
    EXPECT_EQ(BaseThing::destroyed, 1);
    auto* held = new DerivedThing();
    held->addRef();
    korDispose(held);
    EXPECT_EQ(BaseThing::destroyed, 1);
    EXPECT_EQ(held->refCount(), 1);
    held->release();
    EXPECT_EQ(BaseThing::destroyed, 2);
    korDispose(nullptr);
}

TEST(QueryByName, AnswersAndRefusals) {
    // The object lives on the stack, so no reference may be taken here: a release back to zero
    // would try to delete it.
    DerivedThing thing;
    IFirst* first = &thing;
    ISecond* second = &thing;
    // IKorUnknown is the same part from every interface.
    EXPECT_EQ(query(first, "IKorUnknown"), query(second, "IKorUnknown"));
    EXPECT_EQ(query(first, "IKorUnknown"), static_cast<IKorUnknown*>(&thing));
    // The class name gives the most-derived object, not an interface part.
    EXPECT_EQ(query(first, "DerivedThing"), static_cast<void*>(&thing));
    // The void pointer is cast to the very interface that was asked for, and only then compared.
    // Casting it to another type would skip the address adjustment.
    EXPECT_EQ(static_cast<IFirst*>(query(second, "IFirst")), first);
    EXPECT_EQ(static_cast<ISecond*>(query(first, "ISecond")), second);
    // The base class's own name is answered by the base part.
    EXPECT_EQ(query(first, "BaseThing"), static_cast<void*>(static_cast<BaseThing*>(&thing)));
    // These are near misses: wrong case, one letter short, a trailing space, empty, and the start
    // of a class name. Matching is therefore on the whole string.
    for (const char* refused : {"ifirst", "IFirs", "IFirst ", "", "Derived"})
        EXPECT_EQ(query(first, refused), nullptr) << refused;
    EXPECT_EQ(thing.refCount(), 0);  // queries add no reference
}

TEST(NameListing, EntriesOwnersAndClassStack) {
    DerivedThing thing;
    KorInterfaceList list;
    // With a null name, the second argument is not a place for a result but the list itself,
    // passed under a cast. queryInterface() must cast it back before using it.
    thing.queryInterface(nullptr, reinterpret_cast<void**>(&list));
    struct Row {
        const char* name;
        int32_t isClass;
        const char* owner;
    } expected[] = {
        {"DerivedThing", 1, nullptr},
        {"ISecond", 0, "DerivedThing"},
        {"BaseThing", 1, "DerivedThing"},
        {"IFirst", 0, "BaseThing"},
    };
    ASSERT_EQ(list.entries->count(), 4);
    for (int i = 0; i < 4; ++i) {
        // List positions start at 1, while the expected rows start at 0.
        const KorInterfaceEntry& entry = list.entries->at(i + 1);
        EXPECT_TRUE(entry.name.equals(expected[i].name)) << i;
        EXPECT_EQ(entry.isClass, expected[i].isClass) << i;
        if (expected[i].owner)
            EXPECT_TRUE(entry.owner.equals(expected[i].owner)) << i;
        else
            EXPECT_TRUE(entry.owner.isEmpty()) << i;
    }
    ASSERT_EQ(list.classStack->count(), 1);  // the most-derived name stays
    EXPECT_TRUE(list.classStack->at(1).equals("DerivedThing"));
}

TEST(NameListing, StopSetEmptiesTheWholeResult) {
    DerivedThing thing;
    KorInterfaceList list;
    // Inserting the key is enough to stop the listing; its value is left unset. IFirst is the last
    // name listed, so the three entries gathered before it must be thrown away too.
    list.stopSet.findOrInsert(KorCString("IFirst"));
    thing.queryInterface(nullptr, reinterpret_cast<void**>(&list));
    EXPECT_EQ(list.entries->count(), 0);
    EXPECT_EQ(list.classStack->count(), 0);
    EXPECT_EQ(list.stopFlag, 1);
    // The stop flag stays set, so a name added later is ignored even though it is not in the stop
    // set.
    list.addName("Anything", 1);
    EXPECT_EQ(list.entries->count(), 0);
}

TEST(SmartPointers, AcquireWithoutProviderYieldsNothing) {
    SPtr<ISecond> missing;  // no case offers it
    EXPECT_EQ(missing.acquire(), 0);
    EXPECT_FALSE(missing);
}

TEST(SmartPointers, AcquireTakesAndReplacesReferences) {
    kortest::TestServices& host = kortest::TestServices::instance();
    auto* thing = new DerivedThing();
    host.provider().offer("IFirst", thing);  // the table holds one reference
    EXPECT_EQ(thing->refCount(), 1);
    {
        SPtr<IFirst> first;
        EXPECT_EQ(first.acquire(), 1);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->first(), 1);
        EXPECT_EQ(thing->refCount(), 2);
        first.acquire();  // the first reference is released before the second is taken
        EXPECT_EQ(thing->refCount(), 2);
        SPtr<ISecond> missing;
        EXPECT_EQ(missing.acquire(), 0);
        EXPECT_FALSE(missing);
    }
    EXPECT_EQ(thing->refCount(), 1);
    {
        IPtr<IFirst> held(thing);
        EXPECT_EQ(thing->refCount(), 2);
        IPtr<IFirst> copy(held);
        EXPECT_EQ(thing->refCount(), 3);
        held.reset();
        EXPECT_EQ(held.get(), nullptr);
        EXPECT_EQ(thing->refCount(), 2);
    }
    EXPECT_EQ(thing->refCount(), 1);
    host.provider().withdraw("IFirst");
}

TEST(AssertionReporter, HandlerReceivesEveryReport) {
    kortest::TestServices& host = kortest::TestServices::instance();
    host.asserts().clear();
    korAssert("a > b", ".\\somefile", 12);
    korAssert("c", ".\\other", 34);
    ASSERT_EQ(host.asserts().reports().size(), 2u);
    EXPECT_EQ(host.asserts().reports()[1].expression, "c");
    EXPECT_EQ(host.asserts().reports()[1].file, ".\\other");
    EXPECT_EQ(host.asserts().reports()[1].line, 34);
}

// The process ends, and standard error says which check ended it and why.
constexpr const char* kNoHandlerReport =
    "failed check \"x\" \\(\\.\\\\file, line 1\\) and no \"IKorAssertHandlerCB\" service: "
    "the process ends with exit code 255";

// EXPECT_EXIT runs the statement in a child process, so ending with 255 does not end the test run.
// The expected text is a regular expression, hence the escaped brackets and dots.
TEST(AssertionReporterDeath, NoHandlerEndsWith255) {
    EXPECT_EXIT(korAssert("x", ".\\file", 1), ::testing::ExitedWithCode(255), kNoHandlerReport);
}

TEST(AssertionReporterDeath, WithdrawnHandlerEndsWith255) {
    EXPECT_EXIT(
        {
            kortest::TestServices::instance().setAssertHandlerOffered(false);
            korAssert("x", ".\\file", 1);
        },
        ::testing::ExitedWithCode(255), kNoHandlerReport);
}

}  // namespace
