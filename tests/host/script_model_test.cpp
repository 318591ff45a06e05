// The host's own parts of its script model: its reading of foreign bytes,
// the script engine's UTF-8 and the data store's rules. The values,
// argument lists and commands are the kit's (tests/kit).
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data_store.h"
#include "kor/korptr.h"
#include "script_engine.h"
#include "script_text.h"

namespace {

// Checks three host pieces: hostWideFromBytes, which makes wide text from bytes of unknown
// encoding; HostScriptEngine, which stores reported messages and hands each to a listener; and
// HostDataStore, which holds integer and string states by key. Each test builds its own objects,
// so nothing passes from one to the next. Calls go partly through the interfaces IScriptEngine and
// IDataStore and partly through the host classes, and both routes must show the same state.
TEST(HostText, ForeignBytesAreUtf8OrWidened) {
    struct Row {
        const char* bytes;
        std::u16string wide;
    } rows[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00e9"},          // valid UTF-8
        {"\xE9t\xE9", u"\u00e9t\u00e9"},  // Latin-1 bytes, not UTF-8: widened
        {"\xC3", u"\u00c3"},              // truncated sequence: widened
        {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
    };
    for (const Row& row : rows) {
        const KorWString wide = hostWideFromBytes(row.bytes);
        // Building the string from pointer and length checks the count too: U+1F600 must be two
        // units, D83D and DE00.
        EXPECT_EQ(std::u16string(wide.wide(), static_cast<size_t>(wide.length())), row.wide) << row.bytes;
    }
}

TEST(HostScriptEngine, CollectsAndPassesOnEveryMessage) {
    IPtr<HostScriptEngine> engine(new HostScriptEngine());
    std::vector<std::string> heard;
    engine->setListener([&](const std::string& message) { heard.push_back(message); });
    // The two halves of U+1F600 must be joined before encoding, giving the four bytes F0 9F 98 80.
    // The closing 0 is needed, as no length is passed along with the pointer.
    const KorWChar pair[] = {u'<', 0xD83D, 0xDE00, u'>', 0};
    IScriptEngine* asService = engine.get();
    asService->reportScriptError(KorWString(KorWString::Borrow, pair), 0);
    asService->reportScriptError(KorWString("second\nline"), 0);
    engine->report("from the host");
    const std::vector<std::string> expected = {"<\xF0\x9F\x98\x80>", "second\nline", "from the host"};
    EXPECT_EQ(engine->messages(), expected);
    EXPECT_EQ(heard, expected);

    engine->setListener([](const std::string&) { throw std::runtime_error("listener"); });
    asService->reportScriptError(KorWString("kept"), 0);  // must not throw
    // The message is stored even though the listener threw while receiving it.
    EXPECT_EQ(engine->messages().back(), "kept");
}

TEST(HostScriptEngine, KeepsTheLastThousandMessagesAndPassesOnAll) {
    IPtr<HostScriptEngine> engine(new HostScriptEngine());
    size_t heard = 0;
    engine->setListener([&](const std::string&) { ++heard; });
    // Going 500 past the limit pushes out exactly messages 0 to 499, so the front is "message 500"
    // whatever the limit is.
    const size_t total = HostScriptEngine::kMessagesKept + 500;
    for (size_t n = 0; n < total; ++n) engine->report("message " + std::to_string(n));
    EXPECT_EQ(heard, total);
    // Stops the test here on a wrong size, since front() and back() of an empty list are
    // undefined.
    ASSERT_EQ(engine->messages().size(), HostScriptEngine::kMessagesKept);
    EXPECT_EQ(engine->messages().front(), "message 500");
    EXPECT_EQ(engine->messages().back(), "message " + std::to_string(total - 1));
}

class DataStore : public ::testing::Test {
protected:
    static KorCString key(const char* text) { return KorCString(text); }
    IPtr<HostDataStore> store{new HostDataStore()};
    // Must stay declared after store: members are initialised in declaration order, and this
    // reference binds to the object store owns.
    IDataStore& ds = *store.get();
};

TEST_F(DataStore, IntegerStates) {
    EXPECT_EQ(ds.getInt(key("unknown"), 42), 42);
    // Reading with a default did not create the state.
    EXPECT_FALSE(ds.hasState(key("unknown")));

    // After the key come the starting value 1 and the bounds 0 and 1.
    ds.registerIntState(key("Python/Redirect Output"), 1, 0, 1, 0);
    // A state that exists ignores the caller's default, so 1 comes back and not 7.
    EXPECT_EQ(ds.getInt(key("Python/Redirect Output"), 7), 1);
    ds.setIntState(key("Python/Redirect Output"), 5);  // held within 0..1
    EXPECT_EQ(ds.getInt(key("Python/Redirect Output"), 7), 1);
    ds.setIntState(key("Python/Redirect Output"), -3);
    EXPECT_EQ(ds.getInt(key("Python/Redirect Output"), 7), 0);

    // Set before anyone registers it, as --set does; registering keeps the value.
    ds.setIntState(key("Advanced/python debug"), 1);
    EXPECT_EQ(ds.getInt(key("Advanced/python debug"), 0), 1);
    EXPECT_FALSE(store->isRegistered("Advanced/python debug"));
    // The starting value 0 given here is ignored, because the key already holds 1.
    ds.registerIntState(key("Advanced/python debug"), 0, 0, 1, 0);
    EXPECT_EQ(ds.getInt(key("Advanced/python debug"), 0), 1);
    EXPECT_TRUE(store->isRegistered("Advanced/python debug"));

    // Unbounded (minimum above maximum) takes any value.
    ds.registerIntState(key("free"), 3, 1, 0, 0);
    ds.setIntState(key("free"), -100);
    EXPECT_EQ(ds.getInt(key("free"), 0), -100);

    EXPECT_TRUE(ds.isIntState(key("free")));
    EXPECT_FALSE(ds.isStringState(key("free")));
    // Counts the sets of 5 and -3 but not the registration. The set of 5 counts although clamping
    // left the value at 1.
    EXPECT_EQ(ds.changeCount(key("Python/Redirect Output")), 2);
    EXPECT_EQ(ds.stateCount(), 3);
    ds.removeState(key("free"));
    EXPECT_EQ(ds.getInt(key("free"), 9), 9);
    EXPECT_EQ(ds.stateCount(), 2);
}

TEST_F(DataStore, StringStatesAndTheirHook) {
    std::vector<std::pair<std::string, std::string>> changes;
    // The hook converts each value to UTF-8 at once, so changes holds copies that do not depend on
    // how long the passed value lives.
    store->setStringHook(
        [&](const std::string& k, const KorWString& value) { changes.emplace_back(k, hostUtf8(value)); });
    ds.beginGroup("Python");
    ds.registerStringState(key("Python/Output String"), 1024, emptyWString(), 0);
    EXPECT_TRUE(ds.isStringState(key("Python/Output String")));
    EXPECT_TRUE(ds.getString(key("Python/Output String"), 0).isEmpty());
    EXPECT_EQ(store->groups(), std::vector<std::string>{"Python"});

    std::u16string text = u"caf\u00e9\n";
    ds.setStringState(key("Python/Output String"), KorWString(KorWString::Borrow, text.c_str()));
    text.assign(u"XXXXX\n");                                                  // the store kept its own copy
    ds.setStringState(key("Python/Output String"), KorWString("caf\xE9\n"));  // same text again
    EXPECT_EQ(hostUtf8(ds.getString(key("Python/Output String"), 0)), "caf\xC3\xA9\n");
    const std::vector<std::pair<std::string, std::string>> expected = {{"Python/Output String", "caf\xC3\xA9\n"},
                                                                       {"Python/Output String", "caf\xC3\xA9\n"}};
    // Two entries for two sets: setting an equal text still calls the hook and counts as a change,
    // while registering the state did not call it.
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
    // Reading an integer state as a string gives an empty text, not the number's digits.
    EXPECT_TRUE(ds.getString(key("number"), 0).isEmpty());
    // Two equal texts and the long one; the ignored sets of the wrong type never reached the hook.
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
    // The kept 8 is cut to the new maximum 4; the starting value 1 of the second registration
    // plays no part.
    EXPECT_EQ(ds.getInt(key("i"), 0), 4);
    int32_t minimum = 0, maximum = 0;
    ASSERT_TRUE(store->intBounds("i", &minimum, &maximum));
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 4);
}

}  // namespace
