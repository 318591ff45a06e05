// kit_strsupport_test.cpp - the kit's text service: UTF-8 both ways, case
// by its table, and a host Unicode value that reaches Python whole with the
// service and as ASCII only without it (in child processes, since the
// runtime is process-wide).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kor/kit/korkitcommands.h"
#include "kor/kit/korkitplugin.h"
#include "kor/kit/korkitprovider.h"
#include "kor/kit/korkitservices.h"
#include "kor/kit/korkitstrsupport.h"
#include "kor/kit/korkitvalues.h"
#include "kor/platform/library.h"

namespace {

// Tests KorKitStrSupport directly and then through Python. The direct tests use two small helpers
// that turn its buffers and results into standard strings; this one trims its buffer to the count
// that toWideChar returns. The last two tests run a whole host in a child process: a command
// returns a Unicode value, a script asserts which bytes arrived, and only the exit code carries
// the outcome back.
std::u16string wideOf(KorKitStrSupport* support, const char* text, int32_t capacity = 64) {
    std::u16string out(static_cast<size_t>(capacity), u'\0');
    const int32_t n = support->toWideChar(text, &out[0], capacity);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Shows a null result as "<null>", because building a std::string from a null pointer is undefined
// and a test must tell null from empty.
std::string narrowOf(KorKitStrSupport* support, const std::u16string& text) {
    KorCString bytes = support->toMultiByte(text.c_str());
    return bytes.text() ? std::string(bytes.text()) : std::string("<null>");
}

TEST(KitStrSupport, ConvertsUtf8BothWays) {
    IPtr<KorKitStrSupport> support(new KorKitStrSupport());
    struct Case {
        const char* utf8;
        std::u16string wide;
    } cases[] = {
        {"abc", u"abc"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", u"\u03A9\u03BC\u03AD\u03B3\u03B1"},
        {"\xE6\xBC\xA2\xE5\xAD\x97", u"\u6F22\u5B57"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // one character, a surrogate pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideOf(support.get(), c.utf8), c.wide) << c.utf8;
        // With no buffer and capacity 0 the call only measures, in UTF-16 units and without a
        // terminator: U+1F600 counts 2.
        EXPECT_EQ(support->toWideChar(c.utf8, nullptr, 0), static_cast<int32_t>(c.wide.size())) << c.utf8;
        EXPECT_EQ(narrowOf(support.get(), c.wide), c.utf8) << c.utf8;
    }
}

TEST(KitStrSupport, ReplacesWhatIsNotWellFormedAndNeverSplitsACharacter) {
    IPtr<KorKitStrSupport> support(new KorKitStrSupport());
    // The one bad byte becomes one U+FFFD and reading goes on with "b". The literal is split so
    // that "b" is not read as part of the hex escape.
    EXPECT_EQ(wideOf(support.get(),
                     "a\xFF"
                     "b"),
              u"a\uFFFDb");
    EXPECT_EQ(wideOf(support.get(), "a\xC3"), u"a\uFFFD");              // truncated at the terminator
    EXPECT_EQ(narrowOf(support.get(), u"x\xD800y"), "x\xEF\xBF\xBDy");  // a lone surrogate
    EXPECT_EQ(wideOf(support.get(), "ab\xF0\x9F\x98\x80", 3), u"ab");   // no room for the pair
    // All three places hold text; none is set aside for a terminator.
    EXPECT_EQ(wideOf(support.get(), "caf\xC3\xA9", 3), u"caf");
    EXPECT_EQ(support->toWideChar(nullptr, nullptr, 0), 0);
    EXPECT_EQ(narrowOf(support.get(), u""), "<null>");
    EXPECT_EQ(support->toMultiByte(nullptr).text(), nullptr);
    // 65001 is the Windows code page number for UTF-8.
    EXPECT_EQ(support->codePage(), 65001);
}

TEST(KitStrSupport, MapsCaseByItsTable) {
    IPtr<KorKitStrSupport> support(new KorKitStrSupport());
    struct Case {
        std::u16string upper;
        std::u16string lower;
    } pairs[] = {
        {u"ABC XYZ 09", u"abc xyz 09"},
        {u"CAF\u00C9 \u00C0\u00DE\u0178", u"caf\u00E9 \u00E0\u00FE\u00FF"},
        {u"\u0100\u0139\u0141\u017D", u"\u0101\u013A\u0142\u017E"},
        {u"\u03A9\u039C\u0388\u0393\u0391 \u038F", u"\u03C9\u03BC\u03AD\u03B3\u03B1 \u03CE"},
        {u"\u0416\u0401\u0460\u04C1\u04C0\u04D0", u"\u0436\u0451\u0461\u04C2\u04CF\u04D1"},
    };
    for (const Case& c : pairs) {
        // Works on a copy, since the calls overwrite their argument. They get no length, so they
        // rely on the string's terminator. The distance between cases varies: U+00C9 lowers to
        // U+00E9, 32 higher, but U+0178 to U+00FF, 121 lower.
        std::u16string text = c.upper;
        support->toLowerInPlace(&text[0]);
        EXPECT_EQ(text, c.lower);
        support->toUpperInPlace(&text[0]);
        EXPECT_EQ(text, c.upper);
        EXPECT_EQ(support->compareNoCase(c.upper.c_str(), c.lower.c_str()), 0);
    }
    // No case of their own here: CJK, the multiplication sign, the sharp s.
    std::u16string uncased = u"\u6F22\u00D7\u00DF";
    support->toUpperInPlace(&uncased[0]);
    EXPECT_EQ(uncased, u"\u6F22\u00D7\u00DF");
    // These cannot go in the table of pairs, as they do not come back: U+00B5 rises to U+039C,
    // which lowers to U+03BC.
    std::u16string oneWay = u"\u03C2\u00B5\u0131";  // final sigma, micro sign, dotless i
    support->toUpperInPlace(&oneWay[0]);
    EXPECT_EQ(oneWay, u"\u03A3\u039CI");
    support->toLowerInPlace(nullptr);  // nothing to lower, no crash
}

TEST(KitStrSupport, ComparesAndClassifies) {
    IPtr<KorKitStrSupport> support(new KorKitStrSupport());
    EXPECT_EQ(support->compare(u"abc", u"abc"), 0);
    EXPECT_EQ(support->compare(u"abc", u"abd"), -1);
    EXPECT_EQ(support->compare(u"ab", u"abc"), -1);
    // Order follows the unit values, not a language's alphabet: E9 is above 65. In the same way
    // "Abc" sorts before "abc" below, 41 against 61.
    EXPECT_EQ(support->compare(u"\u00E9", u"e"), 1);
    // Null compares as an empty text, so it equals "" and comes before "a".
    EXPECT_EQ(support->compare(nullptr, u""), 0);
    EXPECT_EQ(support->compare(u"Abc", u"abc"), -1);
    EXPECT_EQ(support->compareNoCase(u"Abc", u"abD"), -1);
    EXPECT_EQ(support->compareNoCase(nullptr, u"a"), -1);
    for (KorWChar letter : {u'a', u'Z', u'\u00E9', u'\u03A9', u'\u0436', u'\u6F22', u'\u3042', u'\uAC00'})
        EXPECT_TRUE(support->isAlpha(letter)) << static_cast<int>(letter);
    // U+00D7 and U+00F7 sit among the accented Latin letters, so a plain range test would wrongly
    // accept them.
    for (KorWChar other : {u'1', u' ', u'\u00D7', u'\u00F7', u'\u3000', static_cast<KorWChar>(0xD800)})
        EXPECT_FALSE(support->isAlpha(other)) << static_cast<int>(other);
    EXPECT_TRUE(support->isDigit(u'0'));
    EXPECT_TRUE(support->isDigit(u'9'));
    // U+0660 is a decimal digit in Unicode, yet it is not accepted here.
    EXPECT_FALSE(support->isDigit(u'\u0660'));
}

TEST(KitStrSupport, TheHelperOffersItUnderItsLookupName) {
    KorKitServiceProvider provider;
    korKitOfferStrSupport(provider);
    void* found = nullptr;
    ASSERT_EQ(provider.getService(KorCString(KorCString::Borrow, IKorStrSupport::lookupName), &found), 1);
    // The cast from void* is valid only if the provider stored the pointer as this same interface
    // type.
    auto* support = static_cast<IKorStrSupport*>(found);
    KorCString bytes = support->toMultiByte(u"\u00E9");
    EXPECT_STREQ(bytes.text(), "\xC3\xA9");
}

// A host command gives a Unicode value; Python sees it as a byte string in
// the host's narrow form. Exit code 0 only when the script saw `expected`.
void unicodeValueIntoPython(bool offerStrSupport, const char* expected) {
    KorKitServiceProvider provider;
    korSetServiceProvider(&provider);
    IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
    IPtr<KorKitScriptEngine> engine(new KorKitScriptEngine());  // a failed assert shows why
    IPtr<KorKitCommandSet> commands(new KorKitCommandSet());
    provider.offer<IScriptFactory>(factory.get());
    provider.offer<IScriptEngine>(engine.get());
    // The only difference in setup between the two tests, made before the plug-in is loaded and
    // started.
    if (offerStrSupport) korKitOfferStrSupport(provider);
    commands->add("text", [&](IScriptActualArgList*, IScriptValue** result) {
        *result = factory->createUnicodeString(
            KorWString::fromUtf8("caf\xC3\xA9 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\xBC\xA2\xE5\xAD\x97"));
        return true;
    });
    std::string error;
    void* library = platformLoadLibrary(KOR_PLUGIN_PATH, &error);
    // Exit code 3 marks a failed setup, and 1 a script that failed or reported something.
    if (!library) std::_Exit(3);
    KorKitPlugin plugin;
    if (!plugin.start(reinterpret_cast<KorEntryPointFn>(platformLibrarySymbol(library, KOR_ENTRY_POINT_NAME)),
                      &provider))
        std::_Exit(3);
    IScriptInterpreter* python = plugin.interpreter(commands.get());
    if (!python) std::_Exit(3);
    // The repr after the comma becomes the assertion's message, so a failure shows the bytes that
    // did arrive.
    const std::string script = std::string("t = kor.text()\nassert t == ") + expected + ", repr(t)\n";
    const int32_t status = python->runString(KorWString::fromUtf8(script.c_str()));
    // _Exit ends the child without running destructors or exit handlers, so teardown cannot change
    // the code.
    std::_Exit(status == 0 && engine->messages().empty() ? 0 : 1);
}

TEST(KitStrSupportDeath, AHostUnicodeValueReachesPythonWholeWithTheService) {
    // The doubled backslashes leave the escapes for Python to read, so the script itself stays
    // pure ASCII.
    EXPECT_EXIT(
        unicodeValueIntoPython(true, "u'caf\\xe9 \\u03a9\\u03bc\\u03ad\\u03b3\\u03b1 \\u6f22\\u5b57'.encode('utf-8')"),
        ::testing::ExitedWithCode(0), "");
}

TEST(KitStrSupportDeath, AHostUnicodeValueKeepsOnlyASCIIWithoutIt) {
    // Each character outside ASCII is dropped without a substitute: "caf" loses its last letter,
    // the Greek and Chinese words vanish, and the two spaces between them remain.
    EXPECT_EXIT(unicodeValueIntoPython(false, "'caf  '"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
