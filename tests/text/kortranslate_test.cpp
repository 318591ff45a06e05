// Message translation: placeholder filling, the numbered replacement of the
// argument-array slot, and how the current translator is chosen while the
// host's services come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "testing/test_services.h"
#include "testing/text_support.h"
#include "testing/prefix_translator.h"

namespace {

using kortest::hexUnits;
using kortest::ScopedService;
using kortest::unitsOf;
using kortest::wstr;

class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        kortest::TestServices::instance();
        korReleaseTranslator();
        korSetTranslatorComponentID(nullptr);
    }
    // The current translator may hold a host object: drop it while the
    // services that made it are still offered.
    void TearDown() override {
        korReleaseTranslator();
        korSetTranslatorComponentID(nullptr);
    }
    kortest::TestProvider& provider() { return kortest::TestServices::instance().provider(); }
};

/// Runs the trivial translator's slot for args.size() arguments.
KorWString translateWith(IKorTranslator& t, const char* message, const std::vector<KorWString>& a) {
    switch (a.size()) {
        case 0:
            return t.translateN(message);
        case 1:
            return t.translateN(message, a[0]);
        case 2:
            return t.translateN(message, a[0], a[1]);
        case 3:
            return t.translateN(message, a[0], a[1], a[2]);
        case 4:
            return t.translateN(message, a[0], a[1], a[2], a[3]);
        case 5:
            return t.translateN(message, a[0], a[1], a[2], a[3], a[4]);
        default:
            return t.translateN(message, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}

TEST_F(Translation, PlaceholdersOfTheArgumentSlots) {
    struct Row {
        const char* message;
        std::vector<KorWString> args;
        std::u16string expected;
    };
    const Row rows[] = {
        {"Python interpreter error:\n%1", {wstr(u"boom")}, u"Python interpreter error:\nboom"},
        {"Python", {}, u"Python"},
        {"%1 and %1", {wstr(u"x")}, u"x and x"},      // every occurrence is filled
        {"%%1", {wstr(u"x")}, u"%%1"},                // the second '%' is consumed by the first
        {"a%2b", {wstr(u"x")}, u"ab"},                // an absent slot removes its placeholder
        {"a%1b", {KorWString()}, u"ab"},              // so does an argument without text
        {"100%", {wstr(u"x")}, u"100%"},              // a final '%' stays
        {"%0 %; %a", {wstr(u"x")}, u"%0 %; %a"},      // only '1' to ':' follow a placeholder '%'
        {"\xE9%1", {wstr(u"x")}, u"\u00E9x"},         // the message is widened byte by byte
        {"%1%2", {wstr(u"%2"), wstr(u"y")}, u"%2y"},  // inserted text is not searched again
        {"%6%5%4%3%2%1", {wstr(u"a"), wstr(u"b"), wstr(u"c"), wstr(u"d"), wstr(u"e"), wstr(u"f")}, u"fedcba"},
        {"[%3|%2|%1]", {wstr(u"one"), wstr(u""), wstr(u"three")}, u"[three||one]"},
        {"%4%5", {wstr(u"a"), wstr(u"b"), wstr(u"c"), wstr(u"d"), wstr(u"e")}, u"de"},
        {"%1%1%1%1%1%1%1%1%1%1%1%1", {wstr(u"z")}, u"zzzzzzzzzzzz"},  // twelve: all are filled
    };
    KorTrivialTranslator trivial;
    for (const Row& row : rows)
        EXPECT_EQ(unitsOf(translateWith(trivial, row.message, row.args)), row.expected)
            << row.message << " with " << row.args.size() << " arguments";
}

TEST_F(Translation, TenthSlotIsColon) {
    const KorWString a[10] = {wstr(u"1"), wstr(u"2"), wstr(u"3"), wstr(u"4"), wstr(u"5"),
                              wstr(u"6"), wstr(u"7"), wstr(u"8"), wstr(u"9"), wstr(u"ten")};
    const KorWString* slots[KorWString::kArgumentSlots];
    for (int i = 0; i < 10; ++i) slots[i] = &a[i];
    KorWString s = wstr(u"%:/%9/%1");
    s.substitute(slots);
    EXPECT_EQ(unitsOf(s), u"ten/9/1");
}

TEST_F(Translation, SubstituteWithoutPlaceholderAllocatesNothing) {
    static const KorWChar literal[] = u"no placeholder %%";
    KorWString s(KorWString::Borrow, literal);
    const KorWString x = wstr(u"x");
    const KorWString* slots[KorWString::kArgumentSlots] = {&x};
    s.substitute(slots);
    EXPECT_EQ(s.rawWide(), literal);
}

TEST_F(Translation, NumberedReplacementOfTheArraySlot) {
    struct Row {
        const char* message;
        std::vector<KorWString> args;
        std::u16string expected;
    };
    std::vector<KorWString> ten;
    for (char16_t c = u'a'; c < u'a' + 10; ++c) ten.push_back(wstr(std::u16string(1, c)));
    const Row rows[] = {
        {"%1", {wstr(u"%2"), wstr(u"y")}, u"y"},  // a placeholder brought in is filled later
        {"%1 %1", {wstr(u"x")}, u"x %1"},         // only the first occurrence
        {"%2-%1", {wstr(u"a"), wstr(u"b")}, u"b-a"},
        {"%3", {wstr(u"a")}, u"%3"},   // no argument for it: it stays
        {"%10", {wstr(u"a")}, u"a0"},  // %1 is found at the start of %10
        {"%10|%1", ten, u"a0|%1"},     // %1 took the start of %10, and only that
        {"%1", {}, u"%1"},
    };
    KorTrivialTranslator trivial;
    for (const Row& row : rows) {
        const KorWString result =
            trivial.translateArgs(row.message, static_cast<int32_t>(row.args.size()), row.args.data());
        EXPECT_EQ(unitsOf(result), row.expected) << row.message << " gave " << hexUnits(unitsOf(result));
    }
    EXPECT_EQ(unitsOf(trivial.translateArgs("%1", 1, nullptr)), u"%1");
}

TEST_F(Translation, TrivialTranslatorAsAnObject) {
    KorTrivialTranslator* t = new KorTrivialTranslator();
    IPtr<IKorTranslator> hold(t);
    EXPECT_STREQ(t->className(), "KorTrivialTranslator");
    EXPECT_FALSE(t->isActive());
    void* out = nullptr;
    t->queryInterface("KorTrivialTranslator", &out);
    EXPECT_EQ(out, t);
    t->queryInterface("IKorUnknown", &out);
    EXPECT_EQ(out, static_cast<IKorUnknown*>(t));
    t->queryInterface("IKorTranslator", &out);
    EXPECT_EQ(out, static_cast<IKorTranslator*>(t));
    t->queryInterface("IKorTranslatorService", &out);
    EXPECT_EQ(out, nullptr);

    KorInterfaceList names;
    t->queryInterface(nullptr, reinterpret_cast<void**>(&names));
    ASSERT_EQ(names.entries->count(), 3);
    EXPECT_STREQ(names.entries->at(1).name.c_str(), "KorTrivialTranslator");
    EXPECT_STREQ(names.entries->at(2).name.c_str(), "IKorUnknown");
    EXPECT_STREQ(names.entries->at(3).name.c_str(), "IKorTranslator");
}

TEST_F(Translation, DerivedLookupKeepsThePlaceholderFilling) {
    kortest::PrefixTranslator prefixed("[de] ");
    EXPECT_EQ(unitsOf(prefixed.translateN("Fehler %1", wstr(u"x"))), u"[de] Fehler x");
    const KorWString args[] = {wstr(u"a")};
    EXPECT_EQ(unitsOf(prefixed.translateArgs("%1!", 1, args)), u"[de] a!");
}

TEST_F(Translation, WithoutHostServicesTheTrivialTranslatorIsUsed) {
    ASSERT_FALSE(provider().offers("IKorTranslatorService"));
    EXPECT_EQ(unitsOf(translate("Python")), u"Python");
    EXPECT_EQ(unitsOf(translate("Python interpreter error:\n%1", wstr(u"boom"))), u"Python interpreter error:\nboom");
    IKorTranslator* first = getTranslator();
    EXPECT_STREQ(first->className(), "KorTrivialTranslator");
    EXPECT_EQ(getTranslator(), first);  // kept while the host offers nothing
}

/// Writes the units of a u16string as an argument writer does.
int32_t writeUnits(KorWChar* to, int32_t maxUnits, void* context) {
    const std::u16string& units = *static_cast<const std::u16string*>(context);
    if (static_cast<int32_t>(units.size()) > maxUnits) return -1;
    std::copy(units.begin(), units.end(), to);
    return static_cast<int32_t>(units.size());
}

int32_t failToWrite(KorWChar*, int32_t, void*) { return -1; }

// An argument written straight into the text gives exactly what translate
// gives for the same argument, placeholder rules and all.
TEST_F(Translation, WrittenArgumentFillsAsTranslateDoes) {
    const struct {
        const char* message;
        std::u16string argument;
        int32_t spare;  // room beyond the argument's own length
    } rows[] = {
        {"Python interpreter error:\n%1", u"Traceback: boom\n", 0},
        {"Python interpreter error:\n%1", u"caf\u00E9 \U0001F600", 9},
        {"%1", u"alone", 0},
        {"%1 and %1 again", u"twice", 3},
        {"a%2b%1c%:d", u"first", 0},  // absent slots are removed
        {"%%1 stays", u"unused", 0},  // the second '%' is consumed
        {"no placeholder", u"unused", 0},
        {"ends in %", u"unused", 0},
        {"%1", u"", 0},
        {"%3 only others", u"unused", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const KorWString expected = translate(row.message, wstr(row.argument));
        KorWString out = wstr(u"old text");
        std::u16string argument = row.argument;
        ASSERT_TRUE(translateWritten(row.message, static_cast<int32_t>(argument.size()) + row.spare, writeUnits,
                                     &argument, &out));
        EXPECT_EQ(hexUnits(unitsOf(out)), hexUnits(unitsOf(expected)));
    }
}

TEST_F(Translation, WrittenArgumentOnlyWithTheLibrarysOwnTranslator) {
    std::u16string argument = u"x";
    KorWString out = wstr(u"untouched");
    EXPECT_FALSE(translateWritten("error %1", 1, failToWrite, nullptr, &out));
    EXPECT_EQ(unitsOf(out), u"untouched");
    EXPECT_FALSE(translateWritten("error %1", 0, writeUnits, &argument, &out)) << "more units than room";
    EXPECT_EQ(unitsOf(out), u"untouched");

    auto* service = new kortest::PrefixTranslatorService("[host] ");
    {
        ScopedService offered("IKorTranslatorService", service);
        EXPECT_FALSE(translateWritten("error %1", 1, writeUnits, &argument, &out));
        EXPECT_EQ(unitsOf(out), u"untouched");
        EXPECT_EQ(unitsOf(translate("error %1", wstr(u"x"))), u"[host] error x");
        korReleaseTranslator();
    }
    // Back to the trivial translator once the host offers none.
    ASSERT_TRUE(translateWritten("error %1", 1, writeUnits, &argument, &out));
    EXPECT_EQ(unitsOf(out), u"error x");
}

TEST_F(Translation, HostTranslatorAppearingLaterReplacesTheTrivialOne) {
    EXPECT_EQ(unitsOf(translate("Python")), u"Python");
    auto* service = new kortest::PrefixTranslatorService("[host] ");
    {
        ScopedService offered("IKorTranslatorService", service);
        EXPECT_EQ(unitsOf(translate("Python")), u"[host] Python");
        EXPECT_EQ(unitsOf(translate("error %1", wstr(u"x"))), u"[host] error x");
        EXPECT_EQ(service->translatorRequests(), 1);  // consulted once, then fixed
        korReleaseTranslator();
    }
}

TEST_F(Translation, OnceTheHostAnsweredTheTranslatorIsFixed) {
    auto* first = new kortest::PrefixTranslatorService("[first] ");
    auto* second = new kortest::PrefixTranslatorService("[second] ");
    ScopedService keepSecond("HostSecond", second);  // keeps it alive across the swap
    {
        ScopedService offered("IKorTranslatorService", first);
        EXPECT_EQ(unitsOf(translate("m")), u"[first] m");
        // The current translator holds its own reference: the service can go.
        provider().offer("IKorTranslatorService", second);
        EXPECT_EQ(unitsOf(translate("m")), u"[first] m");
        EXPECT_EQ(second->translatorRequests(), 0);
        korReleaseTranslator();
        EXPECT_EQ(unitsOf(translate("m")), u"[second] m");  // as after a reload
        korReleaseTranslator();
    }
}

// A translator offered as a service of its own, for when the translator
// service has none for this component.
class DirectTranslator : public KorTrivialTranslator {
public:
    bool lookup(const char* message, KorWString& out) override {
        out = KorWString("(direct) ");
        out.append(KorWString(message));
        return true;
    }
};

TEST_F(Translation, ServiceWithoutAnswerFallsBackToADirectTranslator) {
    auto* service = new kortest::PrefixTranslatorService();
    service->setAnswersNone(true);
    ScopedService offered("IKorTranslatorService", service);
    ScopedService direct("IKorTranslator", new DirectTranslator());
    EXPECT_EQ(unitsOf(translate("m")), u"(direct) m");
    korReleaseTranslator();
}

TEST_F(Translation, ServiceWithoutAnswerAndNoDirectTranslatorGivesTheTrivialOne) {
    auto* service = new kortest::PrefixTranslatorService();
    service->setAnswersNone(true);
    ScopedService offered("IKorTranslatorService", service);
    EXPECT_EQ(unitsOf(translate("m")), u"m");
    EXPECT_STREQ(getTranslator()->className(), "KorTrivialTranslator");
    // The service has answered: a translator offered afterwards is not asked for.
    ScopedService direct("IKorTranslator", new DirectTranslator());
    EXPECT_EQ(unitsOf(translate("m")), u"m");
    EXPECT_EQ(service->translatorRequests(), 1);
    korReleaseTranslator();
}

TEST_F(Translation, TheServiceIsAskedWithTheComponentIdentifier) {
    auto* service = new kortest::PrefixTranslatorService();
    ScopedService offered("IKorTranslatorService", service);
    translate("m");
    EXPECT_TRUE(service->lastComponentID() == KorID());  // none set: all zero
    korReleaseTranslator();

    const KorID component(0x01234567, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);
    korSetTranslatorComponentID(&component);
    translate("m");
    EXPECT_TRUE(service->lastComponentID() == component);
    korReleaseTranslator();
}

TEST_F(Translation, ReleaseDropsTheLastReference) {
    struct Counted : KorTrivialTranslator {
        explicit Counted(int* destroyed) : destroyed_(destroyed) {}
        ~Counted() override { ++*destroyed_; }
        int* destroyed_;
    };
    int destroyed = 0;
    {
        ScopedService direct("IKorTranslator", new Counted(&destroyed));
        auto* service = new kortest::PrefixTranslatorService();
        service->setAnswersNone(true);
        ScopedService offered("IKorTranslatorService", service);
        translate("m");
        korReleaseTranslator();
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
