// The host's script model on its own: values and their classification and
// text, ownership in argument lists, lists and recorded scripts, the command
// table, the script engine's UTF-8 and the data store's rules.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data_store.h"
#include "kor/korptr.h"
#include "script_commands.h"
#include "script_engine.h"
#include "script_text.h"
#include "script_values.h"

namespace {

// A value of a kind the host does not know, counting its destructions.
class CountedValue final : public virtual IScriptValue {
public:
    static int destroyed;
    ~CountedValue() override { ++destroyed; }
    const char* kindName() override { return "counted"; }
    void print(std::ostream& out) override { out << "counted"; }
    ScriptTypeToken type() override { return this; }
    void queryInterface(const char* name, void** out, bool) override {
        *out = nullptr;
        if (name && (korNameIs(name, "IScriptValue") || korNameIs(name, "IKorUnknown")))
            *out = static_cast<IScriptValue*>(this);
    }
    const char* className() const override { return "CountedValue"; }
};
int CountedValue::destroyed = 0;

class ScriptModel : public ::testing::Test {
protected:
    void SetUp() override { CountedValue::destroyed = 0; }

    std::string printed(IScriptValue* value) {
        IPtr<IScriptValue> hold(value);
        std::ostringstream out;
        value->print(out);
        return out.str();
    }

    template <typename I>
    static I* as(IKorUnknown* object) {
        void* out = nullptr;
        object->queryInterface(I::lookupName, &out);
        return static_cast<I*>(out);
    }

    IPtr<HostScriptFactory> factory{new HostScriptFactory()};
};

TEST_F(ScriptModel, EachKindIsClassifiedByExactlyOneTest) {
    HostScriptFactory& f = *factory.get();
    struct Row {
        IScriptValue* value;
        const char* kind;
        const char* kindInterface;
    } rows[] = {
        {f.createBool(true), "bool", "IScriptValueBool"},
        {f.createInt(-7), "int", "IScriptValueInt"},
        {f.createDouble(2.5), "double", "IScriptValueDouble"},
        {f.createString(KorCString("a")), "string", "IScriptValueString"},
        {f.createUnicodeString(KorWString("u")), "unicode", "IScriptValueUnicodeString"},
        {f.createList(), "list", "IScriptValueList"},
    };
    const char* kindInterfaces[] = {"IScriptValueBool",   "IScriptValueInt",
                               "IScriptValueDouble", "IScriptValueString",
                               "IScriptValueUnicodeString", "IScriptValueList"};
    for (const Row& row : rows) {
        IPtr<IScriptValue> hold(row.value);
        ScriptTypeToken token = row.value->type();
        const bool tests[] = {f.isBool(token),   f.isInt(token),           f.isDouble(token),
                              f.isString(token), f.isUnicodeString(token), f.isList(token)};
        int holding = 0;
        for (bool t : tests) holding += t ? 1 : 0;
        EXPECT_EQ(holding, 1) << row.kind;
        EXPECT_STREQ(f.typeName(token), row.kind);
        EXPECT_EQ(f.typeNamed(row.kind), token);
        EXPECT_STREQ(row.value->kindName(), row.kind);
        EXPECT_STREQ(hostKindName(hostValueKind(row.value)), row.kind);
        EXPECT_EQ(as<IScriptValue>(row.value), row.value);
        for (const char* name : kindInterfaces) {
            void* out = nullptr;
            row.value->queryInterface(name, &out);
            EXPECT_EQ(out != nullptr, std::string(name) == row.kindInterface)
                << row.kind << " answering " << name;
        }
    }
    EXPECT_EQ(f.typeNamed("long"), nullptr);
    EXPECT_EQ(f.typeName(nullptr), nullptr);
    EXPECT_FALSE(f.isBool(nullptr));
}

TEST_F(ScriptModel, PrintedTextForms) {
    HostScriptFactory& f = *factory.get();
    IScriptValue* nested = f.createList();
    as<IScriptValueList>(nested)->append(f.createBool(false));
    const KorWChar smile[] = {u'x', 0xD83D, 0xDE00, 0};
    struct Row {
        IScriptValue* value;
        const char* text;
    } rows[] = {
        {f.createBool(true), "True"},
        {f.createBool(false), "False"},
        {f.createInt(-2147483647 - 1), "-2147483648"},
        {f.createDouble(2.5), "2.5"},
        {f.createDouble(0.1), "0.1"},  // shortest text, not 0.10000000000000001
        {f.createDouble(1.0 / 3), "0.3333333333333333"},
        {f.createDouble(2.0), "2.0"},  // still reads as a double
        {f.createDouble(-0.0), "-0.0"},
        {f.createDouble(1000), "1000.0"},
        {f.createDouble(123456.789), "123456.789"},
        {f.createDouble(0.0001), "0.0001"},
        {f.createDouble(0.00001), "1e-05"},  // laid out as Python writes floats
        {f.createDouble(1.5e-7), "1.5e-07"},
        {f.createDouble(1e16), "1e+16"},
        {f.createDouble(1e22), "1e+22"},
        {f.createDouble(1.7976931348623157e308), "1.7976931348623157e+308"},
        {f.createString(KorCString("a\\b \"q\"")), "a\\b \"q\""},  // unquoted, unescaped
        {f.createUnicodeString(KorWString(KorWString::Borrow, smile)), "x\xF0\x9F\x98\x80"},
        {f.createList(), "[]"},
        {f.createListOf({f.createInt(1), f.createString(KorCString("a\"\\")),
                         f.createUnicodeString(KorWString::fromUtf8("\xC3\xA9")), nested}),
         "[1, \"a\\\"\\\\\", u\"\xC3\xA9\", [False]]"},
    };
    for (const Row& row : rows) EXPECT_EQ(printed(row.value), row.text);
}

TEST_F(ScriptModel, StringValuesCopyBorrowedText) {
    std::string source = "borrowed";
    std::u16string wide = u"wide";
    IPtr<IScriptValue> bytes(factory->createString(KorCString(KorCString::Borrow, source.c_str())));
    IPtr<IScriptValue> unicode(
        factory->createUnicodeString(KorWString(KorWString::Borrow, wide.c_str())));
    source.assign("XXXXXXXX");
    wide.assign(u"XXXX");
    EXPECT_STREQ(as<IScriptValueString>(bytes.get())->get().c_str(), "borrowed");
    EXPECT_EQ(hostUtf8(as<IScriptValueUnicodeString>(unicode.get())->get()), "wide");
}

TEST_F(ScriptModel, ContainersHoldAndReleaseTheirValues) {
    {
        IPtr<IScriptActualArgList> positional(factory->createArgList(false));
        IScriptValue* value = new CountedValue();
        EXPECT_EQ(value->refCount(), 0);
        positional->add(value);
        EXPECT_EQ(value->refCount(), 1);
        EXPECT_EQ(positional->at(0)->value(), value);
    }
    EXPECT_EQ(CountedValue::destroyed, 1);
    {
        IPtr<IScriptValue> list(factory->createList());
        as<IScriptValueList>(list.get())->append(new CountedValue());
        as<IScriptValueList>(list.get())->append(nullptr);  // refused
        EXPECT_EQ(as<IScriptValueList>(list.get())->count(), 1u);
        EXPECT_EQ(as<IScriptValueList>(list.get())->at(1), nullptr);
    }
    EXPECT_EQ(CountedValue::destroyed, 2);
    {
        IPtr<IScript> script(factory->createScript());
        HostScriptCommand* command = new HostScriptCommand("c", "c()", "", nullptr);
        IScriptActualArgList* args = factory->createArgList(false);
        args->add(new CountedValue());
        script->append(command, args);
        EXPECT_EQ(script->count(), 1u);
        EXPECT_EQ(script->command(0), command);
        EXPECT_EQ(script->argList(0), args);
        EXPECT_EQ(script->argList(1), nullptr);
        script->clear();
        EXPECT_EQ(CountedValue::destroyed, 3);
    }
}

TEST_F(ScriptModel, ArgumentListsTakeOnlyTheirOwnKind) {
    IPtr<IScriptActualArgList> named(factory->createArgList(true));
    IPtr<IScriptActualArgList> positional(factory->createArgList(false));
    EXPECT_TRUE(named->isNamed());
    EXPECT_FALSE(positional->isNamed());

    named->addNamed(KorCString("width"), factory->createInt(2));
    named->add(new CountedValue());                          // wrong kind: disposed
    named->addNamed(KorCString(), new CountedValue());       // no name: disposed
    positional->addNamed(KorCString("x"), new CountedValue());  // wrong kind: disposed
    positional->add(nullptr);
    EXPECT_EQ(CountedValue::destroyed, 3);
    EXPECT_EQ(named->count(), 1u);
    EXPECT_EQ(positional->count(), 0u);

    std::string width = "width";
    IScriptActualArg* found = named->find(KorCString(KorCString::Borrow, width.c_str()));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name().c_str(), "width");
    EXPECT_EQ(as<IScriptValueInt>(found->value())->get(), 2);
    EXPECT_EQ(named->find(KorCString("height")), nullptr);
    EXPECT_EQ(named->at(1), nullptr);
}

TEST_F(ScriptModel, CloneIsDeep) {
    IScriptValue* inner = factory->createListOf({factory->createDouble(2.5)});
    IPtr<IScriptValue> original(factory->createListOf({factory->createInt(1), inner}));
    IPtr<IScriptValue> copy(factory->clone(original.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    IScriptValue* copiedInner = as<IScriptValueList>(copy.get())->at(1);
    EXPECT_NE(copiedInner, inner);
    as<IScriptValueDouble>(as<IScriptValueList>(inner)->at(0))->set(9);
    EXPECT_EQ(printed(copy.get()), "[1, [2.5]]");
    // One unknown element makes the whole list uncopyable, and nothing leaks.
    IPtr<IScriptValue> foreign(factory->createListOf({factory->createInt(1), new CountedValue()}));
    EXPECT_EQ(factory->clone(foreign.get()), nullptr);
}

TEST_F(ScriptModel, CommandTable) {
    IPtr<HostCommandSet> commands(new HostCommandSet());
    int calls = 0;
    commands->add("first", "first()", "", [&](IScriptActualArgList*, IScriptValue**) {
        ++calls;
        return true;
    });
    commands->add(nullptr, "unnamed()", "", nullptr);
    HostScriptCommand* throwing =
        commands->add("throws", "throws()", "", [](IScriptActualArgList*, IScriptValue**) -> bool {
            throw std::runtime_error("escapes");
        });
    EXPECT_EQ(commands->count(), 3);
    EXPECT_EQ(commands->item(1)->name().text(), nullptr);
    EXPECT_STREQ(commands->item(1)->prototype(), "unnamed()");
    EXPECT_EQ(commands->item(3), nullptr);
    EXPECT_EQ(commands->item(-1), nullptr);
    EXPECT_EQ(commands->findCommand(KorCString()), nullptr);
    EXPECT_EQ(commands->findCommand(KorCString("missing")), nullptr);

    IScriptCommand* first = commands->findCommand(KorCString("first"));
    ASSERT_EQ(first, commands->item(0));
    IPtr<IScriptActualArgList> args(factory->createArgList(false));
    IScriptValue* result = nullptr;
    EXPECT_TRUE(first->execute(args.get(), &result));
    EXPECT_FALSE(first->execute(nullptr, &result));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(throwing->execute(args.get(), &result));
    EXPECT_EQ(result, nullptr);
}

TEST(HostText, Utf8OfWideText) {
    struct Row {
        std::u16string wide;
        const char* utf8;
    } rows[] = {
        {u"plain", "plain"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},       // a pair is one character
        {std::u16string{u'a', 0xD83D, u'b'}, "a\xEF\xBF\xBD" "b"},  // lone high surrogate
        {std::u16string{0xDE00, u'b'}, "\xEF\xBF\xBD" "b"},         // lone low surrogate
        {std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD"},            // high surrogate at the end
        {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
    };
    for (const Row& row : rows)
        EXPECT_EQ(hostUtf8(row.wide.data(), row.wide.size()), row.utf8);
}

TEST(HostText, ForeignBytesAreUtf8OrWidened) {
    struct Row {
        const char* bytes;
        std::u16string wide;
    } rows[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00e9"},               // valid UTF-8
        {"\xE9t\xE9", u"\u00e9t\u00e9"},       // Latin-1 bytes, not UTF-8: widened
        {"\xC3", u"\u00c3"},                   // truncated sequence: widened
        {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
    };
    for (const Row& row : rows) {
        const KorWString wide = hostWideFromBytes(row.bytes);
        EXPECT_EQ(std::u16string(wide.wide(), static_cast<size_t>(wide.length())), row.wide)
            << row.bytes;
    }
}

TEST(HostScriptEngine, CollectsAndPassesOnEveryMessage) {
    IPtr<HostScriptEngine> engine(new HostScriptEngine());
    std::vector<std::string> heard;
    engine->setListener([&](const std::string& message) { heard.push_back(message); });
    const KorWChar pair[] = {u'<', 0xD83D, 0xDE00, u'>', 0};
    IScriptEngine* asService = engine.get();
    asService->reportScriptError(KorWString(KorWString::Borrow, pair), 0);
    asService->reportScriptError(KorWString("second\nline"), 0);
    engine->report("from the host");
    const std::vector<std::string> expected = {"<\xF0\x9F\x98\x80>", "second\nline",
                                               "from the host"};
    EXPECT_EQ(engine->messages(), expected);
    EXPECT_EQ(heard, expected);

    engine->setListener([](const std::string&) { throw std::runtime_error("listener"); });
    asService->reportScriptError(KorWString("kept"), 0);  // must not throw
    EXPECT_EQ(engine->messages().back(), "kept");
}

TEST(HostScriptEngine, KeepsTheLastThousandMessagesAndPassesOnAll) {
    IPtr<HostScriptEngine> engine(new HostScriptEngine());
    size_t heard = 0;
    engine->setListener([&](const std::string&) { ++heard; });
    const size_t total = HostScriptEngine::kMessagesKept + 500;
    for (size_t n = 0; n < total; ++n) engine->report("message " + std::to_string(n));
    EXPECT_EQ(heard, total);
    ASSERT_EQ(engine->messages().size(), HostScriptEngine::kMessagesKept);
    EXPECT_EQ(engine->messages().front(), "message 500");
    EXPECT_EQ(engine->messages().back(), "message " + std::to_string(total - 1));
}

class DataStore : public ::testing::Test {
protected:
    static KorCString key(const char* text) { return KorCString(text); }
    IPtr<HostDataStore> store{new HostDataStore()};
    IDataStore& ds = *store.get();
};

TEST_F(DataStore, IntegerStates) {
    EXPECT_EQ(ds.getInt(key("unknown"), 42), 42);
    EXPECT_FALSE(ds.hasState(key("unknown")));

    ds.registerIntState(key("Python/Redirect Output"), 1, 0, 1, 0);
    EXPECT_EQ(ds.getInt(key("Python/Redirect Output"), 7), 1);
    ds.setIntState(key("Python/Redirect Output"), 5);  // held within 0..1
    EXPECT_EQ(ds.getInt(key("Python/Redirect Output"), 7), 1);
    ds.setIntState(key("Python/Redirect Output"), -3);
    EXPECT_EQ(ds.getInt(key("Python/Redirect Output"), 7), 0);

    // Set before anyone registers it, as --set does; registering keeps the value.
    ds.setIntState(key("Advanced/python debug"), 1);
    EXPECT_EQ(ds.getInt(key("Advanced/python debug"), 0), 1);
    EXPECT_FALSE(store->isRegistered("Advanced/python debug"));
    ds.registerIntState(key("Advanced/python debug"), 0, 0, 1, 0);
    EXPECT_EQ(ds.getInt(key("Advanced/python debug"), 0), 1);
    EXPECT_TRUE(store->isRegistered("Advanced/python debug"));

    // Unbounded (minimum above maximum) takes any value.
    ds.registerIntState(key("free"), 3, 1, 0, 0);
    ds.setIntState(key("free"), -100);
    EXPECT_EQ(ds.getInt(key("free"), 0), -100);

    EXPECT_TRUE(ds.isIntState(key("free")));
    EXPECT_FALSE(ds.isStringState(key("free")));
    EXPECT_EQ(ds.changeCount(key("Python/Redirect Output")), 2);
    EXPECT_EQ(ds.stateCount(), 3);
    ds.removeState(key("free"));
    EXPECT_EQ(ds.getInt(key("free"), 9), 9);
    EXPECT_EQ(ds.stateCount(), 2);
}

TEST_F(DataStore, StringStatesAndTheirHook) {
    std::vector<std::pair<std::string, std::string>> changes;
    store->setStringHook([&](const std::string& k, const KorWString& value) {
        changes.emplace_back(k, hostUtf8(value));
    });
    ds.beginGroup("Python");
    ds.registerStringState(key("Python/Output String"), 1024, emptyWString(), 0);
    EXPECT_TRUE(ds.isStringState(key("Python/Output String")));
    EXPECT_TRUE(ds.getString(key("Python/Output String"), 0).isEmpty());
    EXPECT_EQ(store->groups(), std::vector<std::string>{"Python"});

    std::u16string text = u"caf\u00e9\n";
    ds.setStringState(key("Python/Output String"), KorWString(KorWString::Borrow, text.c_str()));
    text.assign(u"XXXXX\n");  // the store kept its own copy
    ds.setStringState(key("Python/Output String"), KorWString("caf\xE9\n"));  // same text again
    EXPECT_EQ(hostUtf8(ds.getString(key("Python/Output String"), 0)), "caf\xC3\xA9\n");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Python/Output String", "caf\xC3\xA9\n"}, {"Python/Output String", "caf\xC3\xA9\n"}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(ds.changeCount(key("Python/Output String")), 2);

    // Texts are not cut to the registered length.
    const std::string longText(3000, 'x');
    ds.setStringState(key("Python/Output String"), KorWString(longText.c_str()));
    EXPECT_EQ(ds.getString(key("Python/Output String"), 0).length(), 3000);

    // A string state set with an integer, or the reverse, is left alone.
    ds.setIntState(key("Python/Output String"), 1);
    EXPECT_TRUE(ds.isStringState(key("Python/Output String")));
    ds.setIntState(key("number"), 4);
    ds.setStringState(key("number"), KorWString("text"));
    EXPECT_EQ(ds.getInt(key("number"), 0), 4);
    EXPECT_TRUE(ds.getString(key("number"), 0).isEmpty());
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DataStore, ReregisteringKeepsTheValue) {
    ds.registerStringState(key("s"), 10, KorWString("first"), 0);
    ds.setStringState(key("s"), KorWString("set"));
    ds.registerStringState(key("s"), 10, KorWString("second"), 0);
    EXPECT_EQ(hostUtf8(ds.getString(key("s"), 0)), "set");
    ds.registerIntState(key("i"), 5, 0, 10, 0);
    ds.setIntState(key("i"), 8);
    ds.registerIntState(key("i"), 1, 0, 4, 0);  // new bounds apply to the kept value
    EXPECT_EQ(ds.getInt(key("i"), 0), 4);
    int32_t minimum = 0, maximum = 0;
    ASSERT_TRUE(store->intBounds("i", &minimum, &maximum));
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 4);
}

}  // namespace
