// The component as the host sees it: EntryPoint, identity, class creation and
// enumeration, the build record and the test hook, through the loaded plug-in.
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/ikorerrorservice.h"
#include "testing/platform_traits.h"
#include "testing/plugin_fixture.h"

namespace kortest {
namespace {

TEST(EntryPointCalls, NullArgumentsWriteNothing) {
    HostPluginLoader loader;
    std::string error;
    ASSERT_TRUE(loader.load(KOR_PLUGIN_PATH, &error)) << error;
    int32_t version = 7;
    IKorComponent* component = reinterpret_cast<IKorComponent*>(0x1);
    EXPECT_EQ(korCallEntryPoint(loader.entryPoint(), &version, nullptr), 0);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(korCallEntryPoint(loader.entryPoint(), nullptr, &component), 0);  // must not crash
    EXPECT_EQ(component, reinterpret_cast<IKorComponent*>(0x1));
}

TEST(EntryPointCalls, EachCallMakesANewComponentWithCountZero) {
    HostPluginLoader loader;
    std::string error;
    ASSERT_TRUE(loader.load(KOR_PLUGIN_PATH, &error)) << error;
    int32_t version = 0;
    IKorComponent* first = nullptr;
    IKorComponent* second = nullptr;
    EXPECT_EQ(korCallEntryPoint(loader.entryPoint(), &version, &first), 1);
    EXPECT_EQ(version, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->refCount(), 0);
    EXPECT_EQ(korCallEntryPoint(loader.entryPoint(), &version, &second), 1);
    EXPECT_NE(first, second);
    first->addRef();
    first->release();  // destroyed inside the plug-in
    second->addRef();
    second->release();
}

TEST(PluginLoading, MissingLibraryOrEntryPointIsAClearError) {
    HostPluginLoader loader;
    std::string error;
    EXPECT_FALSE(loader.load("/nonexistent/korpython.so", &error));
    EXPECT_NE(error.find("/nonexistent/korpython.so"), std::string::npos);
    EXPECT_FALSE(loader.load(kortest::platformTraits().systemLibrary, &error));  // loads, but has no EntryPoint
    EXPECT_NE(error.find("EntryPoint"), std::string::npos);
}

TEST_F(LoadedPlugin, IdentityAndRecord) {
    EXPECT_STREQ(internal->componentName(), "PythonComponent");
    EXPECT_STREQ(internal->buildStamp(), "2011-10-27 13:41");
    // The same stamp must come back through both interfaces, the internal one and the one the host
    // holds.
    EXPECT_STREQ(host.component()->buildStamp(), "2011-10-27 13:41");
    EXPECT_TRUE(*internal->componentID() == kComponentID);
    // {2A761CD5-50F8-49BB-A60F-81A2CA2A588D} in its binary form, written out
    // here rather than taken from the header the plug-in uses.
    const uint8_t expected[16] = {0x2A, 0x76, 0x1C, 0xD5, 0x50, 0xF8, 0x49, 0xBB,
                                  0xA6, 0x0F, 0x81, 0xA2, 0xCA, 0x2A, 0x58, 0x8D};
    uint8_t bytes[16] = {};
    // The bytes follow the printed form from left to right, so the first field 0x2A761CD5 must
    // come out as 2A 76 1C D5 whatever the byte order of the machine.
    internal->componentID()->toBytes(bytes);
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
    EXPECT_TRUE(internal->isLoaded());
    IKorClcBinary* record = host.component()->clcBinary();
    ASSERT_NE(record, nullptr);
    // A second call returns the same record, so the host may compare records by address.
    EXPECT_EQ(record, host.component()->clcBinary());
    EXPECT_EQ(record->recordVersion(), 1);
    EXPECT_EQ(record->recordSize(), 16);
    EXPECT_NE(record->recordData(), nullptr);
    // Both names lead to the same address, so a caller may use either one.
    EXPECT_EQ(query(record, "KorClcBinary"), query(record, "IKorClcBinary"));
    EXPECT_STREQ(record->className(), "KorClcBinary");
}

// The component hands out its record without a reference for the host. If the count started at
// zero, the first addRef and release would destroy the record and leave the component with a dead
// pointer. Two rounds show that the count does not drift down either.
TEST_F(LoadedPlugin, RecordSurvivesAHostReferenceGivenBack) {
    IKorClcBinary* record = host.component()->clcBinary();
    ASSERT_NE(record, nullptr);
    for (int round = 0; round < 2; ++round) {
        record->addRef();
        record->release();
    }
    EXPECT_GT(record->refCount(), 0);
    EXPECT_EQ(record, host.component()->clcBinary());
    EXPECT_EQ(record->recordVersion(), 1);
    EXPECT_EQ(record->recordSize(), 16);
}

TEST_F(LoadedPlugin, ComponentQueries) {
    IKorComponent* component = host.component();
    EXPECT_EQ(query(component, "KorBaseComponent"), query(component, "IKorComponent"));
    void* internalPart = query(component, "IKorCompInternal");
    ASSERT_NE(internalPart, nullptr);
    EXPECT_NE(internalPart, query(component, "IKorComponent"));
    // One IKorUnknown part, whichever interface it is asked through.
    EXPECT_EQ(query(static_cast<IKorCompInternal*>(internalPart), "IKorUnknown"), query(component, "IKorUnknown"));
    EXPECT_NE(query(component, "IKorUnknown"), nullptr);
    EXPECT_EQ(query(component, "ikorcomponent"), nullptr);
    // With a null name the component lists nothing.
    KorInterfaceList list;
    component->queryInterface(nullptr, reinterpret_cast<void**>(&list));
    EXPECT_EQ(list.entries->count(), 0);
}

TEST_F(LoadedPlugin, CountingGoesThroughTheHostAfterSetServiceProvider) {
    // Loading may already have counted references through the provider, so the check is on the
    // difference and not on a total.
    const int before = host.provider().incRefCalls();
    host.component()->addRef();
    EXPECT_EQ(host.provider().incRefCalls(), before + 1);
    // Gives back the reference taken above, so that the fixture finds the count as it was.
    host.component()->release();
}

TEST_F(LoadedPlugin, NextClassBeforeAnyFirstClassIsFalse) {
    // Every field is nonzero, so an ID cleared by the failed call would show in data1.
    KorID id(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    EXPECT_FALSE(internal->nextClass(id));
    EXPECT_EQ(id.data1, 1u);  // untouched
}

TEST_F(LoadedPlugin, EnumeratesTheTwoClassesOnce) {
    EXPECT_EQ(internal->classCount(), 2);
    std::vector<KorID> seen;
    KorID id;
    for (bool more = internal->firstClass(id); more; more = internal->nextClass(id)) seen.push_back(id);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE((seen[0] == kInterpreterID && seen[1] == kInitializerID) ||
                (seen[1] == kInterpreterID && seen[0] == kInitializerID));
    EXPECT_FALSE(internal->nextClass(id));
    EXPECT_STREQ(internal->classNameOf(kInterpreterID), "ScriptInterpreterPython");
    EXPECT_STREQ(internal->classNameOf(kInitializerID), "PythonInitializer");
    EXPECT_EQ(internal->classNameOf(kComponentID), nullptr);
}

// korclassids.h is the host's whole list: every class the factory answers
// is in it, under the ID and name the header gives, and made as it says.
TEST_F(LoadedPlugin, TheClassHeaderNamesEveryClass) {
    struct Listed {
        KorID id;
        const char* name;
        // The value createInstance must return for the class: 2 for a shared object, 1 for a new
        // one on each call.
        int32_t kind;
    };
    const Listed listed[] = {
        {korScriptInterpreterPythonClassID(), kKorScriptInterpreterPythonClassName, 2},
        {korPythonInitializerClassID(), kKorPythonInitializerClassName, 1},
    };
    // The loop below only proves that each class found is listed. Equal counts cover the other
    // direction, a listed class that the factory does not answer.
    EXPECT_EQ(internal->classCount(), static_cast<int32_t>(sizeof listed / sizeof listed[0]));
    KorID id;
    for (bool more = internal->firstClass(id); more; more = internal->nextClass(id)) {
        // Stays null when no listed ID matches, and the assertion then ends the test before entry
        // is read.
        const Listed* entry = nullptr;
        for (const Listed& candidate : listed)
            if (candidate.id == id) entry = &candidate;
        ASSERT_NE(entry, nullptr) << "a class ID that korclassids.h does not name";
        EXPECT_STREQ(internal->classNameOf(id), entry->name);
        IKorUnknown* object = nullptr;
        // Objects are created in the middle of the walk, so creation must not move the cursor that
        // nextClass continues from.
        EXPECT_EQ(host.component()->createInstance(id, &object), entry->kind);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->className(), entry->name);
        korDispose(object);
    }
    EXPECT_STREQ(internal->componentName(), kKorPythonComponentName);
    EXPECT_EQ(*internal->componentID(), korPythonComponentID());
}

TEST_F(LoadedPlugin, CreatesInstancesByKind) {
    IKorComponent* component = host.component();
    IKorUnknown* out = reinterpret_cast<IKorUnknown*>(0x1);
    // An ID without a class gives 0 and leaves the marker in the out pointer, as the factory
    // itself does.
    EXPECT_EQ(component->createInstance(kComponentID, &out), 0);
    EXPECT_EQ(out, reinterpret_cast<IKorUnknown*>(0x1));

    IKorUnknown* a = nullptr;
    IKorUnknown* b = nullptr;
    EXPECT_EQ(component->createInstance(kInitializerID, &a), 1);
    EXPECT_EQ(component->createInstance(kInitializerID, &b), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->refCount(), 0);
    EXPECT_STREQ(a->className(), "PythonInitializer");
    // Each initializer starts at count zero, so this pair destroys it through its own release
    // instead of a delete in the host module.
    a->addRef();
    a->release();
    b->addRef();
    b->release();

    IKorUnknown* s1 = nullptr;
    IKorUnknown* s2 = nullptr;
    EXPECT_EQ(component->createInstance(kInterpreterID, &s1), 2);
    EXPECT_EQ(component->createInstance(kInterpreterID, &s2), 2);
    EXPECT_EQ(s1, s2);
    // Two creations leave the count at 1, so createInstance adds no reference for the caller. The
    // host must not release the shared interpreter unless it has called addRef first.
    EXPECT_EQ(s1->refCount(), 1);
    EXPECT_STREQ(s1->className(), "ScriptInterpreterPython");
    EXPECT_NE(query(s1, "ScriptInterpreterPython"), nullptr);
}

// Records what the component's test hook reports.
class RecordingErrorService : public virtual IKorErrorService {
public:
    std::vector<std::u16string> messages;
    std::vector<int32_t> levels;
    int32_t errorCount() override { return static_cast<int32_t>(messages.size()); }
    void clearErrors() override { messages.clear(); }
    // Expects a level that is not null and a detail string that is present but empty. The text is
    // copied into a string of its own, so it can be compared after the call has returned.
    void reportError(const KorWString& message, const int32_t* level, const KorCString* detail) override {
        messages.emplace_back(message.wide());
        levels.push_back(*level);
        EXPECT_TRUE(detail && detail->isEmpty());
    }
    void queryInterface(const char* name, void** out, bool = false) override {
        // A null name asks for a listing, and this service offers none.
        if (!name) return;
        *out = nullptr;
        // The cast picks the base part that was asked for. The caller gets a void pointer and
        // reads it back as that interface, so the plain object address could be wrong.
        if (korNameIs(name, "IKorErrorService")) *out = static_cast<IKorErrorService*>(this);
        if (korNameIs(name, "IKorUnknown")) *out = static_cast<IKorUnknown*>(this);
    }
    const char* className() const override { return "RecordingErrorService"; }
};

// Counts how often it is called and ignores the argument; it exists to show that the hook calls it
// zero times.
class Runner : public IKorTestRunner {
public:
    int calls = 0;
    void runTest(void*) override { ++calls; }
};

TEST_F(LoadedPlugin, TestHookReportsThroughTheErrorService) {
    auto* errors = new RecordingErrorService();
    host.provider().offer("IKorErrorService", errors);
    host.provider().setTestAnswer('Q');
    internal->runTests(nullptr);
    ASSERT_EQ(errors->messages.size(), 2u);
    EXPECT_EQ(errors->messages[0], u"Unable to get test service");
    EXPECT_EQ(errors->messages[1], u"Q");
    EXPECT_EQ(errors->levels[0], 1);

    Runner runner;
    internal->runTests(&runner);  // no registered tests: nothing runs
    EXPECT_EQ(runner.calls, 0);
    host.provider().withdraw("IKorErrorService");
    internal->runTests(nullptr);  // no error service: skipped silently
}

}  // namespace
}  // namespace kortest
