// kit_test.cpp - the header-only host kit: its objects' answers and name
// lists, the registry provider's references, and the plug-in driven by a
// host made of the kit alone (in child processes, since the plug-in's
// runtime is process-wide). The value model: kit_values_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitvalues.h"
#include "kor/platform/library.h"
#include "testing/file_support.h"
#include "testing/fresh_process.h"
#include "testing/program_output.h"

namespace {

// Asks the kit's objects for interfaces by name as another module would, follows the references a
// service provider takes and gives back, and then runs the real plug-in library against a small
// host. The object tests compare raw addresses, so they depend on casting to the right base first.
// The plug-in tests build a KitHost, which registers its provider, offers the chosen services and
// starts the plug-in, and then ask that plug-in for an interpreter. What the plug-in reports is
// read back from the engine's messages or from a redirected standard error.
void* query(IKorUnknown* object, const char* name) {
    // The start value is neither null nor an object, so a query that leaves the output untouched
    // for an unknown name fails the null checks instead of passing by luck.
    void* out = reinterpret_cast<void*>(1);
    object->queryInterface(name, &out);
    return out;
}

TEST(KitObject, AnswersItsClassIKorUnknownAndEachInterfaceExactly) {
    IPtr<KorKitArgList> list(new KorKitArgList(false));
    KorKitArgList* object = list.get();
    IKorUnknown* unknown = static_cast<IKorUnknown*>(object);
    // Each expected address goes through the named base before it becomes void*. An object with
    // several bases can have a different address for each of them, so comparing every answer with
    // the object's own address would be wrong.
    EXPECT_EQ(query(unknown, "KorKitArgList"), static_cast<void*>(object));
    EXPECT_EQ(query(unknown, "IKorUnknown"), static_cast<void*>(unknown));
    EXPECT_EQ(query(unknown, "IScriptActualArgList"), static_cast<void*>(static_cast<IScriptActualArgList*>(object)));
    // These names differ by letter case, by a missing last letter or by naming an interface of
    // another class, so a comparison that ignores case or accepts a prefix would fail here.
    for (const char* wrong : {"iscriptactualarglist", "IScriptActualArgLis", "IScriptValue", ""})
        EXPECT_EQ(query(unknown, wrong), nullptr) << wrong;
}

// The interfaces' own name pointers and copies of their texts get the same
// answers: another module asks with texts of its own.
TEST(KitObject, AnswersANameByItsTextWhereverTheTextLies) {
    IPtr<KorKitArgList> list(new KorKitArgList(true));
    IPtr<KorKitString> text(new KorKitString(KorCString("t")));
    struct Case {
        IKorUnknown* object;
        const char* name;  // the pointer the kit's own code passes
        void* expected;
    };
    const Case cases[] = {
        {list.get(), KorKitArgList::kClassName, static_cast<void*>(list.get())},
        {list.get(), IScriptActualArgList::lookupName,
         static_cast<void*>(static_cast<IScriptActualArgList*>(list.get()))},
        {text.get(), IScriptValue::lookupName, static_cast<void*>(static_cast<IScriptValue*>(text.get()))},
        {text.get(), IScriptValueString::lookupName, static_cast<void*>(static_cast<IScriptValueString*>(text.get()))},
        {text.get(), IScriptValueInt::lookupName, nullptr},
        {list.get(), IScriptValue::lookupName, nullptr},
    };
    for (const Case& c : cases) {
        const std::string copy = c.name;
        // Without a different address the second query would repeat the first one and prove
        // nothing about comparing texts.
        ASSERT_NE(static_cast<const void*>(copy.c_str()), static_cast<const void*>(c.name));
        EXPECT_EQ(query(c.object, c.name), c.expected) << c.name;
        EXPECT_EQ(query(c.object, copy.c_str()), c.expected) << c.name << ", copied";
    }
}

// The runtime's table answer: a name's own pointer or its text, the first
// entry of that text; nothing for another text.
TEST(KitObject, QueryTablesAnswerPointersAndTextsAlike) {
    int first = 0, second = 0;
    const char* const alpha = "Alpha";
    const char* const beta = "Beta";
    for (const std::string& asked : {std::string("Alpha"), std::string("Beta"), std::string("Gamma"), std::string()}) {
        for (bool own : {true, false}) {
            // A name missing from the table has no pointer of its own, so for it both passes ask
            // with the same text.
            const char* name = own && asked == "Alpha" ? alpha : own && asked == "Beta" ? beta : asked.c_str();
            // The output starts as a believable answer, so a miss has to write null over it.
            void* out = &first;
            const bool found = korAnswerQuery(
                name, &out, {{alpha, &first, KorListing::kClass}, {beta, &second, KorListing::kInterface}});
            void* expected = asked == "Alpha" ? &first : asked == "Beta" ? static_cast<void*>(&second) : nullptr;
            EXPECT_EQ(found, expected != nullptr) << asked << (own ? "" : ", copied");
            EXPECT_EQ(out, expected) << asked << (own ? "" : ", copied");
        }
    }
}

TEST(KitObject, ListsTheClassThenItsInterfacesAndNotIKorUnknown) {
    IPtr<KorKitBool> value(new KorKitBool(true));
    KorInterfaceList names;
    // A null name asks for the list of names, and the output parameter then points to a
    // KorInterfaceList instead of an interface pointer.
    value->queryInterface(nullptr, reinterpret_cast<void**>(&names));
    ASSERT_EQ(names.entries->count(), 3);
    const char* expected[] = {"KorKitBool", "IScriptValue", "IScriptValueBool"};
    // Entries are numbered from 1 and the expected array from 0. Entry 1 is the class with an
    // empty owner; entries 2 and 3 name KorKitBool as theirs.
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_STREQ(names.entries->at(i).name.c_str(), expected[i - 1]);
        EXPECT_EQ(names.entries->at(i).isClass, i == 1 ? 1 : 0);
        EXPECT_STREQ(names.entries->at(i).owner.c_str(), i == 1 ? "" : "KorKitBool");
    }
}

// Counts its destruction, to see the provider give its reference back.
class CountedEngine : public KorKitScriptEngine {
public:
    // The engine writes to the caller's counter when it is destroyed, so the counter has to
    // outlive it.
    explicit CountedEngine(int* destroyed) : KorKitScriptEngine(nullptr), destroyed_(destroyed) {}
    ~CountedEngine() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(KitProvider, HoldsOneReferencePerServiceAndGivesItBack) {
    int destroyed = 0;
    KorKitServiceProvider provider;
    // The test takes no reference of its own, which leaves the provider's as the sole one: the
    // count is 1 after the offer, and losing it destroys the engine.
    auto* first = new CountedEngine(&destroyed);
    provider.offer<IScriptEngine>(first);
    EXPECT_EQ(first->refCount(), 1);

    void* found = nullptr;
    EXPECT_EQ(provider.getService(KorCString(KorCString::Borrow, "IScriptEngine"), &found), 1);
    EXPECT_EQ(found, static_cast<void*>(static_cast<IScriptEngine*>(first)));
    EXPECT_EQ(first->refCount(), 1) << "a lookup adds no reference";
    // The output still holds the engine from the lookup before, so this also shows that a failed
    // lookup clears it.
    EXPECT_EQ(provider.getService(KorCString(KorCString::Borrow, "IDataStore"), &found), 0);
    EXPECT_EQ(found, nullptr);

    // Offering again under the same interface drops the first engine, and its pointer must not be
    // used from here on. The withdrawal then takes the counter from 1 to 2.
    provider.offer<IScriptEngine>(new CountedEngine(&destroyed));
    EXPECT_EQ(destroyed, 1) << "the replaced service is released";
    provider.withdraw("IScriptEngine");
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(provider.offers("IScriptEngine"));
}

// A host of the kit alone, with or without some services, in this process.
struct KitHost {
    // Members are destroyed in reverse order: the plug-in goes first, then the commands, engine
    // and factory, and the provider last. Keep the provider above whatever may use it.
    KorKitServiceProvider provider;
    IPtr<KorKitScriptFactory> factory{new KorKitScriptFactory()};
    IPtr<KorKitScriptEngine> engine{new KorKitScriptEngine(nullptr)};
    IPtr<KorKitCommandSet> commands{new KorKitCommandSet()};
    void* library = nullptr;
    KorKitPlugin plugin;

    // The provider is registered and filled before the library is loaded, so the services are in
    // place when the plug-in starts. The factory and the engine exist in either case; the flags
    // decide whether the provider offers them.
    KitHost(bool offerFactory, bool offerEngine) {
        korSetServiceProvider(&provider);
        if (offerFactory) provider.offer<IScriptFactory>(factory.get());
        if (offerEngine) provider.offer<IScriptEngine>(engine.get());
        std::string error;
        library = platformLoadLibrary(KOR_PLUGIN_PATH, &error);
        if (library)
            plugin.start(reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME)),
                         &provider);
    }
};

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
int countIn(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Runs without a script factory do nothing and return 0, and the first one
// says why through the engine.
KOR_FRESH_TEST(KitPlugin, ARunWithoutScriptFactoryIsReportedOnceToTheEngine) {
    KitHost host(false, true);
    IScriptInterpreter* python = host.plugin.interpreter(host.commands.get());
    ASSERT_NE(python, nullptr);
    // The script asks to exit with code 4, so a result of 0 tells that it was not run.
    EXPECT_EQ(python->runString(KorWString::fromUtf8("raise SystemExit(4)")), 0);
    EXPECT_EQ(python->runString(KorWString::fromUtf8("raise SystemExit(4)")), 0);
    const auto& messages = host.engine->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(countIn(messages[0], "No \"IScriptFactory\" service"), 1) << messages[0];
}

KOR_FRESH_TEST(KitPlugin, ARunWithoutScriptFactoryOrEngineIsReportedOnceOnStandardError) {
    const std::string log = ::testing::TempDir() + "kit-no-factory.log";
    // Standard error is redirected before the host is built, so that messages from loading and
    // starting the plug-in land in the log too.
    ASSERT_NE(std::freopen(log.c_str(), "w", stderr), nullptr);
    KitHost host(false, false);
    IScriptInterpreter* python = host.plugin.interpreter(host.commands.get());
    ASSERT_NE(python, nullptr);
    // One run is from a string and one from a file, so the single message has to be shared between
    // both ways of running.
    python->runString(KorWString::fromUtf8("pass"));
    python->runFile(KorWString::fromUtf8("/nonexistent.py"));
    // The log is read by its name, not through the stream, so buffered text has to be written out
    // first.
    std::fflush(stderr);
    const std::string text = kortest::asWritten(kortest::readFile(log));
    EXPECT_EQ(countIn(text, "korpython: No \"IScriptFactory\" service"), 1) << text;
}

}  // namespace
