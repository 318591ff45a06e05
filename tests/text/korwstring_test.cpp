// Wide string: borrowing and owning, byte widening, the UTF-8 coder, the
// narrow form and lowering with and without the host's string support, and
// the derived and changing operations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kor/korwstring.h"
#include "kor/kit/korkitstrsupport.h"
#include "testing/test_services.h"
#include "testing/text_support.h"

namespace {

using kortest::grantFor;
using kortest::hexBytes;
using kortest::hexUnits;
using kortest::ScopedService;
using kortest::unitsOf;
using kortest::wstr;

// Every test works on the one set of services behind TestServices::instance(), so call counts and
// assertion reports can carry over from test to test. A test that checks them takes the count
// beforehand or clears the reports first.
class WideString : public ::testing::Test {
protected:
    // Touches the instance before the test body makes its first string, so tests that do not
    // mention the provider run with the services in place too.
    void SetUp() override { kortest::TestServices::instance(); }
    kortest::TestProvider& provider() { return kortest::TestServices::instance().provider(); }
};

// ---------------------------------------------------------------------------
// Ownership

TEST_F(WideString, BorrowingCopiesNothingAndCopiesOfItBorrowAgain) {
    // The array is static because a borrowing string keeps only its address, so the units must
    // outlive every string that borrows them. A wide capacity of 0 is what tells borrowed text
    // from owned text.
    static const KorWChar literal[] = u"py";
    KorWString borrowed(KorWString::Borrow, literal);
    EXPECT_EQ(borrowed.rawWide(), literal);
    EXPECT_EQ(borrowed.wideCapacity(), 0);

    KorWString copy(borrowed);
    EXPECT_EQ(copy.rawWide(), literal);
    EXPECT_EQ(copy.wideCapacity(), 0);

    KorWString assigned;
    assigned = borrowed;
    EXPECT_EQ(assigned.rawWide(), literal);
    EXPECT_EQ(assigned.wideCapacity(), 0);
}

// Capacities are counted in bytes and include the terminator: "hello" is 5 units plus 1, at 2
// bytes each, so 12 bytes are asked for. grantFor turns the request into the size the allocator
// really hands out.
TEST_F(WideString, OwnedTextIsCopiedIntoAnExactBlock) {
    KorWString owned = wstr(u"hello");
    ASSERT_GT(owned.wideCapacity(), 0);
    EXPECT_EQ(owned.wideCapacity(), grantFor(6 * 2));

    KorWString copy(owned);
    EXPECT_NE(copy.rawWide(), owned.rawWide());
    EXPECT_EQ(copy.wideCapacity(), grantFor(6 * 2));
    EXPECT_EQ(unitsOf(copy), u"hello");

    // The target already owns a longer text, so the assignment has to replace a block and not just
    // fill an empty string. No tail of the old text may show after "hello".
    KorWString assigned = wstr(u"a much longer text than five units");
    assigned = owned;
    EXPECT_NE(assigned.rawWide(), owned.rawWide());
    EXPECT_EQ(unitsOf(assigned), u"hello");
}

TEST_F(WideString, CopyCarriesABorrowedNarrowTextButNoOwnedCache) {
    static const KorWChar wide[] = u"dot";
    KorWString withNarrow(KorWString::Borrow, wide, "dot");
    KorWString copy(withNarrow);
    EXPECT_STREQ(copy.narrow(), "dot");
    EXPECT_EQ(copy.narrow(), withNarrow.narrow());  // the same borrowed pointer

    // narrow() and utf8() are called only for their side effect of filling the two caches. A copy
    // starts with both capacities at 0 and builds its own forms when asked, so two strings do not
    // end up owning one cache block.
    KorWString cached = wstr(u"abc");
    cached.narrow();
    cached.utf8();
    ASSERT_GT(cached.narrowCapacity(), 0);
    KorWString plain(cached);
    EXPECT_EQ(plain.narrowCapacity(), 0);
    EXPECT_EQ(plain.utf8Capacity(), 0);
}

TEST_F(WideString, AssigningAPointerCopiesEvenFromTheStringItself) {
    KorWString s = wstr(u"abcdef");
    // The source pointer lies inside the block that the assignment gives up. The units from index
    // 2 on, "cdef", must be copied out before that block is released, or the copy would read freed
    // memory.
    s = s.wide() + 2;  // points into the block being replaced
    EXPECT_EQ(unitsOf(s), u"cdef");
    // The cast gives the null its pointer type, so the assignment from wide units is the one
    // chosen. A null pointer leaves the string with no text at all, not with an empty block.
    s = static_cast<const KorWChar*>(nullptr);
    EXPECT_EQ(s.rawWide(), nullptr);
    EXPECT_TRUE(s.isEmpty());
}

TEST_F(WideString, ChangingTheTextKeepsTheCaches) {
    KorWString s = wstr(u"old");
    // This pointer is kept across an assignment and an append, and stays readable because neither
    // touches the UTF-8 cache. It is not read again after the next utf8() call, which rebuilds the
    // cache.
    const char* utf8 = s.utf8();
    s = wstr(u"new text");
    s.append(u'!');
    EXPECT_STREQ(utf8, "old");  // still the old cache, rebuilt only on request
    EXPECT_STREQ(s.utf8(), "new text!");
}

TEST_F(WideString, ClearReleasesEveryPair) {
    // Both caches are filled first so that clear() has three blocks to give back: the wide text,
    // the narrow form and the UTF-8 form.
    KorWString s = wstr(u"text");
    s.narrow();
    s.utf8();
    s.clear();
    EXPECT_EQ(s.rawWide(), nullptr);
    EXPECT_EQ(s.wideCapacity(), 0);
    EXPECT_EQ(s.narrowCapacity(), 0);
    EXPECT_EQ(s.utf8Capacity(), 0);
}

// rawWide() reports the missing text as null, while wide() stands in a readable terminator. Code
// that indexes or scans units can therefore use wide() without a null check, and code that must
// tell "no text" apart uses rawWide().
TEST_F(WideString, SharedEmptyStringIsEmptyAndNeverNull) {
    EXPECT_TRUE(emptyWString().isEmpty());
    EXPECT_EQ(emptyWString().rawWide(), nullptr);
    EXPECT_EQ(emptyWString().wide()[0], 0);  // never a null pointer
}

// ---------------------------------------------------------------------------
// Queries

TEST_F(WideString, Equality) {
    struct Row {
        KorWString a;
        KorWString b;
        bool equal;
    };
    const Row rows[] = {
        {KorWString(), wstr(u""), true},  // null and empty are equal
        {wstr(u"abc"), wstr(u"abc"), true}, {wstr(u"abc"), wstr(u"abd"), false},
        {wstr(u"abc"), wstr(u"ab"), false},  // a prefix is not equal
        {KorWString(), wstr(u"a"), false},
    };
    for (const Row& row : rows) {
        // Each pair is compared in both directions, because a comparison that stops at the end of
        // one operand could accept "ab" against "abc" one way round and reject it the other way.
        EXPECT_EQ(row.a.equals(row.b), row.equal) << hexUnits(unitsOf(row.a)) << " vs " << hexUnits(unitsOf(row.b));
        EXPECT_EQ(row.b.equals(row.a), row.equal);
    }
}

// The rows fix the order of the checks: an empty needle answers 0 first, then a needle longer than
// the text answers -1, and only then does start matter. For "xyz" and "yz" the last possible
// position is 3 - 2 = 1, so start 1 finds it and start 2 gives -1.
TEST_F(WideString, Find) {
    struct Row {
        const char16_t* text;
        const char16_t* needle;
        int32_t start;
        int32_t expected;
    };
    const Row rows[] = {
        {u"xyz", u"yz", 1, 1},  {u"xyz", u"yz", 2, -1},   // start beyond len - n
        {u"xyz", u"", -5, 0},                             // an empty needle is found at 0, whatever start is
        {u"xyz", u"", 9, 0},    {u"xy", u"xyz", -1, -1},  // longer needle: -1 before start is looked at
        {u"xyz", u"x", -1, -1},                           // negative start: -1, and no assertion
        {u"xyz", u"z", 3, -1},                            // start at the length
        {u"aab", u"ab", 0, 1},                            // a partial match at 0 does not stop the scan
        {u"abab", u"ab", 1, 2}, {u"abc", u"c", 2, 2},     // the last possible position
        {u"", u"a", 0, -1},
    };
    // The report list is shared with other tests, so it is emptied here. The check after the loop
    // then covers just these searches and shows that odd start values raise no assertion.
    kortest::TestServices::instance().asserts().clear();
    for (const Row& row : rows) {
        // The result is an index into the whole text, not an offset from start: "ab" in "abab"
        // from 1 is found at 2.
        EXPECT_EQ(wstr(row.text).find(wstr(row.needle), row.start), row.expected)
            << hexUnits(row.text) << " / " << hexUnits(row.needle) << " from " << row.start;
    }
    EXPECT_TRUE(kortest::TestServices::instance().asserts().reports().empty());
}

// ---------------------------------------------------------------------------
// Byte widening and UTF-8

TEST_F(WideString, ByteWidening) {
    struct Row {
        const char* bytes;
        std::u16string units;
    };
    const Row rows[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xE9", u"\u00E9"},  // Latin-1: no code page is consulted
        {"a\xFF\x80", u"a\u00FF\u0080"},
        {"\xC3\xA9", u"\u00C3\u00A9"},  // UTF-8 bytes are not decoded here
    };
    for (const Row& row : rows) EXPECT_EQ(unitsOf(KorWString(row.bytes)), row.units) << hexBytes(row.bytes);

    EXPECT_EQ(KorWString(static_cast<const char*>(nullptr)).rawWide(), nullptr);
    // A NUL character makes a string without text, not a one-unit string holding a zero, so
    // rawWide() is null just as it is for a null pointer.
    EXPECT_TRUE(KorWString('\0').isEmpty());
    EXPECT_EQ(KorWString('\0').rawWide(), nullptr);
    EXPECT_EQ(unitsOf(KorWString('\xE9')), u"\u00E9");
    EXPECT_EQ(unitsOf(KorWString(KorCString("k\xE9y"))), u"k\u00E9y");
    EXPECT_TRUE(KorWString(KorCString()).isEmpty());
}

// A pair is joined before it is coded: 0xD83D gives 0x3D shifted left by 10, which is 0xF400,
// 0xDE00 adds 0x200, and with 0x10000 the sum is 0x1F600, written as F0 9F 98 80. A unit without
// its partner is coded alone, so 0xD83D becomes ED A0 BD.
TEST_F(WideString, Utf8JoinsSurrogatePairs) {
    struct Row {
        std::u16string units;
        std::string bytes;
    };
    const Row rows[] = {
        {u"", ""},
        {u"A", "A"},
        {u"\u007F", "\x7F"},
        {u"\u0080", "\xC2\x80"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u0800", "\xE0\xA0\x80"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        // A surrogate pair is one four-byte character ...
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {u"x\U0001F600y", "x\xF0\x9F\x98\x80y"},
        // ... and a lone surrogate keeps its three-byte form.
        {std::u16string(1, char16_t(0xDC00)), "\xED\xB0\x80"},
        {std::u16string(1, char16_t(0xD83D)), "\xED\xA0\xBD"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xED\xB8\x80\xED\xA0\xBD"},
        {std::u16string{char16_t(0xD83D), u'a'},
         "\xED\xA0\xBD"
         "a"},
        {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Row& row : rows) {
        KorWString s = wstr(row.units);
        EXPECT_EQ(std::string(s.utf8()), row.bytes) << hexUnits(row.units);
        // The block is sized for the worst case of four bytes per unit plus the terminator, not
        // for the bytes written. "A" asks for 5 bytes and uses 2, and an empty text still asks for
        // 1.
        EXPECT_EQ(s.utf8Capacity(), grantFor(static_cast<int32_t>(row.units.size()) * 4 + 1));
        // What utf8() writes reads back unit for unit.
        EXPECT_EQ(unitsOf(KorWString::fromUtf8(s.utf8())), row.units) << hexUnits(row.units);
    }
    EXPECT_STREQ(KorWString().utf8(), "");
}

// Decoding is all or nothing: one bad sequence anywhere gives a string without text. The limits
// apply to the decoded value as well as to the byte pattern: E0 9F BF is well formed but gives
// 0x7FF, which fits in two bytes, and F4 90 80 80 gives 0x110000, one past the last code point.
TEST_F(WideString, FromUtf8) {
    struct Row {
        const char* bytes;
        std::u16string units;  // empty: the input is rejected
    };
    const Row rows[] = {
        {"plain", u"plain"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"a\xC3\xA9"
         "b\xE2\x82\xAC"
         "c",
         u"a\u00E9b\u20ACc"},
        {"\xEF\xBB\xBF", u"\uFEFF"},  // a byte-order mark is an ordinary character here
        // Four-byte forms become surrogate pairs.
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"x\xF0\x9F\x98\x80y", u"x\U0001F600y"},
        // Surrogates written unit by unit come back as the same units.
        {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
        {"\xED\xB0\x80", std::u16string(1, char16_t(0xDC00))},

        {"\xC0\x80", u""},                  // overlong two-byte NUL
        {"\xC1\xBF", u""},                  // overlong two-byte form of U+007F
        {"\xE0\x80\x80", u""},              // overlong three-byte form
        {"\xE0\x9F\xBF", u""},              // three bytes for a value below U+0800
        {"\xF0\x8F\xBF\xBF", u""},          // four bytes for a value below U+10000
        {"\xF4\x90\x80\x80", u""},          // above U+10FFFF
        {"\xF7\xBF\xBF\xBF", u""},          // far above U+10FFFF
        {"\xF8\x88\x80\x80\x80", u""},      // five-byte form
        {"\xFC\x84\x80\x80\x80\x80", u""},  // six-byte form
        {"\xFE", u""},                      // no sequence starts with 0xFE
        {"\xFF", u""},
        {"\xE2\x82", u""},  // truncated by the terminator
        {"\xC3", u""},
        {"\xF0\x9F\x98", u""},
        {"abc\xC3", u""},  // valid text before the fault: never a partial result
        {"\x80", u""},     // a continuation byte where a sequence should start
        {"a\xBF"
         "b",
         u""},
        {"\xC3\x41", u""},  // the lead is followed by a non-continuation byte
        {"\xE2\x28\xA1", u""},
        {"\xF0\x9F\x41\x80", u""},
    };
    for (const Row& row : rows) {
        const KorWString s = KorWString::fromUtf8(row.bytes);
        EXPECT_EQ(unitsOf(s), row.units) << hexBytes(row.bytes) << " gave " << hexUnits(unitsOf(s));
        // The units alone cannot tell a string without text from one that owns an empty text, so
        // the raw pointer is checked as well.
        if (row.units.empty()) {
            EXPECT_EQ(s.rawWide(), nullptr) << hexBytes(row.bytes);
        }
    }
    EXPECT_EQ(KorWString::fromUtf8(nullptr).rawWide(), nullptr);
    // Empty input also gives no text, so a caller cannot tell it from rejected input by looking at
    // the result.
    EXPECT_EQ(KorWString::fromUtf8("").rawWide(), nullptr);
}

// The block follows the number of units produced, not the number of bytes read. The second row has
// 5 bytes but 3 units, so it asks for (3 + 1) * 2 = 8 bytes, and the 4-byte character makes 2
// units and asks for 6.
TEST_F(WideString, FromUtf8TakesAnExactBlock) {
    const struct {
        const char* bytes;
        int32_t units;
    } rows[] = {{"ascii only", 10}, {"\xC3\xA9t\xC3\xA9", 3}, {"\xF0\x9F\x98\x80", 2}};
    for (const auto& row : rows)
        EXPECT_EQ(KorWString::fromUtf8(row.bytes).wideCapacity(), grantFor((row.units + 1) * 2)) << row.bytes;
}

TEST_F(WideString, Utf8RoundTripsAnyUnitSequence) {
    // The numeric rows sit on the edges of the byte lengths: 0x7FF is the last two-byte value,
    // 0x800 the first three-byte one and 0xFFFF the last. A low surrogate followed by a high one
    // must not be joined, or the order would be lost on the way back.
    const std::u16string rows[] = {
        u"plain",
        std::u16string{char16_t(0xD83D)},                    // a lone high surrogate
        std::u16string{char16_t(0xDE00), char16_t(0xD83D)},  // a pair in the wrong order
        std::u16string{char16_t(1), char16_t(0x7FF), char16_t(0x800), char16_t(0xFFFF)},
        u"mixed \u00E9\u4E2D\U0001F600",
    };
    for (const std::u16string& units : rows) {
        const KorWString s = wstr(units);
        EXPECT_EQ(unitsOf(KorWString::fromUtf8(s.utf8())), units) << hexUnits(units);
    }
}

// ---------------------------------------------------------------------------
// Narrow form and lowering

TEST_F(WideString, NarrowWithoutStringSupportKeepsAscii) {
    // The expected texts hold only while no string support is offered. With the service present,
    // U+00E9 would come out as two bytes instead of being dropped, so the test stops here if that
    // is not the case.
    ASSERT_FALSE(provider().offers("IKorStrSupport"));
    struct Row {
        std::u16string units;
        const char* narrow;
    };
    const Row rows[] = {
        {u"a\u00E9b", "ab"},  // units of 128 and above are dropped, not replaced
        {u"\u20AC\U0001F600", ""},
        {u"plain", "plain"},
        {u"", ""},
    };
    for (const Row& row : rows) {
        KorWString s = wstr(row.units);
        EXPECT_STREQ(s.narrow(), row.narrow) << hexUnits(row.units);
        // The size is taken from the wide length before any unit is dropped: three units ask for 4
        // bytes although "ab" and its terminator need 3.
        EXPECT_EQ(s.narrowCapacity(), grantFor(static_cast<int32_t>(row.units.size()) + 1));
    }
}

TEST_F(WideString, NarrowThroughStringSupportAsksAtEveryCall) {
    ScopedService support("IKorStrSupport", new KorKitStrSupport());
    struct Row {
        std::u16string units;
        std::string narrow;
    };
    const Row rows[] = {
        {u"a\u00E9b",
         "a\xC3\xA9"
         "b"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},  // the host combines the pair
        {u"", ""},
    };
    for (const Row& row : rows) {
        KorWString s = wstr(row.units);
        // Two calls must raise the count by exactly two, even for the empty text. The string looks
        // the service up anew on each call and does not answer the second one from its cache.
        const int before = provider().getServiceCalls("IKorStrSupport");
        EXPECT_EQ(std::string(s.narrow()), row.narrow) << hexUnits(row.units);
        EXPECT_EQ(std::string(s.narrow()), row.narrow);
        EXPECT_EQ(provider().getServiceCalls("IKorStrSupport"), before + 2);
        // Here the size follows the bytes the host produces, not the units: the first row has 3
        // units but 4 bytes, so 5 are asked for.
        EXPECT_EQ(s.narrowCapacity(), grantFor(static_cast<int32_t>(row.narrow.size()) + 1));
    }
}

// The borrowed "e" deliberately differs from what the host would make of U+00E9. The same pointer
// and an unmoved call count show that narrow() returns the lent text before it considers any
// conversion.
TEST_F(WideString, BorrowedNarrowTextIsHandedOutUnchanged) {
    ScopedService support("IKorStrSupport", new KorKitStrSupport());
    static const KorWChar wide[] = u"\u00E9";
    static const char narrow[] = "e";
    KorWString s(KorWString::Borrow, wide, narrow);
    const int before = provider().getServiceCalls("IKorStrSupport");
    EXPECT_EQ(s.narrow(), narrow);
    EXPECT_EQ(provider().getServiceCalls("IKorStrSupport"), before);
}

// narrow() hands out a borrowed text without looking at the wide units, so every way of changing
// them has to drop it. An owned cache may stay in place, because narrow() rebuilds that one.
TEST_F(WideString, AnyChangeOfTheTextForgetsABorrowedNarrowText) {
    // Without the host's string support the narrow form keeps ASCII, so a
    // stale borrowed "old" is told apart from the narrow form of the new text.
    static const KorWChar oldWide[] = u"old";
    static const char oldNarrow[] = "old";
    struct Row {
        const char* change;
        void (*apply)(KorWString&);
        const char* narrowAfter;
    } rows[] = {
        {"copy assignment",
         [](KorWString& s) {
             const KorWString other = wstr(u"copied");
             s = other;
         },
         "copied"},
        {"copy assignment of a borrowed text",
         [](KorWString& s) {
             // Static, since the string keeps this address and is read by the loop after the
             // lambda has returned.
             static const KorWChar units[] = u"lent";
             s = KorWString(KorWString::Borrow, units);
         },
         "lent"},
        {"move assignment", [](KorWString& s) { s = wstr(u"moved"); }, "moved"},
        {"pointer assignment", [](KorWString& s) { s = u"units"; }, "units"},
        {"append of a string", [](KorWString& s) { s.append(wstr(u"er")); }, "older"},
        {"append of a unit", [](KorWString& s) { s.append(u'!'); }, "old!"},
        {"replaceAll", [](KorWString& s) { s.replaceAll(wstr(u"o"), wstr(u"b")); }, "bld"},
        {"writable units", [](KorWString& s) { s.writableUnits()[0] = u'g'; }, "gld"},
    };
    for (const Row& row : rows) {
        KorWString s(KorWString::Borrow, oldWide, oldNarrow);
        ASSERT_EQ(s.narrow(), oldNarrow);
        row.apply(s);
        // In the last row the unit is written after writableUnits() has returned, so the string
        // cannot notice the change itself. The borrowed narrow text has to be dropped as soon as
        // the pointer is handed out.
        EXPECT_STREQ(s.narrow(), row.narrowAfter) << row.change;
    }
}

TEST_F(WideString, StreamOutputWritesTheNarrowForm) {
    std::ostringstream out;
    out << wstr(u"x\u00E9y") << '|' << KorWString();
    EXPECT_EQ(out.str(), "xy|");
}

TEST_F(WideString, LowerCopyWithoutStringSupportIsAnUnchangedCopy) {
    static const KorWChar literal[] = u"PY";
    KorWString borrowed(KorWString::Borrow, literal);
    // With no host service there is nothing to lower with, so no private block is needed and the
    // result can borrow the same literal.
    KorWString lowered = borrowed.lowerCopy();
    EXPECT_EQ(lowered.rawWide(), literal);  // an ordinary copy: still borrowed
    EXPECT_EQ(unitsOf(lowered), u"PY");
    EXPECT_EQ(KorWString().lowerCopy().rawWide(), nullptr);
}

// Lowering works in place on the units, so a borrowed text must be copied before it starts. The
// literal is constant storage that other strings may also borrow, hence the check that it still
// reads the same. Letters beyond ASCII are lowered too: U+00C9 to U+00E9 and U+0410 to U+0430.
TEST_F(WideString, LowerCopyThroughStringSupport) {
    ScopedService support("IKorStrSupport", new KorKitStrSupport());
    static const KorWChar literal[] = u"Run.PY \u00C9\u0410";
    KorWString borrowed(KorWString::Borrow, literal);
    KorWString lowered = borrowed.lowerCopy();
    EXPECT_EQ(unitsOf(lowered), u"run.py \u00E9\u0430");
    EXPECT_GT(lowered.wideCapacity(), 0);  // lowered in a private copy
    EXPECT_EQ(std::u16string(literal), u"Run.PY \u00C9\u0410");
    EXPECT_EQ(KorWString().lowerCopy().rawWide(), nullptr);
}

// ---------------------------------------------------------------------------
// Derived strings

TEST_F(WideString, ReplaceLeftAndMid) {
    const KorWString five = wstr(u"abcde");
    struct Row {
        const char* what;
        KorWString result;
        std::u16string expected;
    };
    const Row rows[] = {
        {"replace inside", five.replace(1, 3, wstr(u"XY")), u"aXYde"},
        {"replace nothing at 0", five.replace(0, 0, wstr(u"Z")), u"Zabcde"},
        {"replace at the end", five.replace(5, 5, wstr(u"!")), u"abcde!"},
        {"replace all by nothing", five.replace(0, 5, KorWString()), u""},
        {"left shorter", five.left(3), u"abc"},
        {"left longer", five.left(10), u"abcde"},
        {"left 0", five.left(0), u""},
        {"left negative", five.left(-1), u""},
        {"mid past the end", five.mid(2, 10), u"cde"},
        {"mid at the end", five.mid(5, 1), u""},
        {"mid count 0", five.mid(1, 0), u""},
        {"mid negative count", five.mid(1, -3), u""},
        {"mid negative start", five.mid(-1, 2), u""},
        {"mid beyond the end", five.mid(7, 2), u""},
        {"mid inside", five.mid(1, 3), u"bcd"},
    };
    for (const Row& row : rows) EXPECT_EQ(unitsOf(row.result), row.expected) << row.what;
    EXPECT_EQ(unitsOf(five), u"abcde");
}

TEST_F(WideString, ReplaceAllocatesExactly) {
    const KorWString s = wstr(u"abcde").replace(1, 3, wstr(u"XYZW"));
    // The sum is the inserted length 4, plus the 1 unit kept in front, plus the 5 - 3 = 2 units
    // kept behind, plus the terminator: 8 units or 16 bytes for "aXYZWde".
    EXPECT_EQ(s.wideCapacity(), grantFor((4 + 1 - 3 + 5 + 1) * 2));
}

TEST_F(WideString, LeftOfABorrowedLiteralLeavesTheLiteral) {
    static const KorWChar literal[] = u"literal";
    KorWString borrowed(KorWString::Borrow, literal);
    // Cutting means ending the text at index 3, which cannot be done inside the literal, so the
    // shortened result gets its own block. Asking for the full length cuts nothing and the copy
    // goes on borrowing.
    KorWString cut = borrowed.left(3);
    EXPECT_EQ(unitsOf(cut), u"lit");
    EXPECT_NE(cut.rawWide(), literal);
    EXPECT_EQ(std::u16string(literal), u"literal");
    KorWString whole = borrowed.left(7);
    EXPECT_EQ(whole.rawWide(), literal);  // nothing to cut: still borrowed
}

// ---------------------------------------------------------------------------
// Changes in place

TEST_F(WideString, AppendGrowsExactlyAndThenUsesTheSlack) {
    KorWString s = wstr(u"a");  // 4 bytes: exactly full
    ASSERT_EQ(s.wideCapacity(), 4);
    s.append(u'b');  // needs 6 bytes: a new block, the class gives 8
    EXPECT_EQ(s.wideCapacity(), grantFor(6));
    const KorWChar* grown = s.rawWide();
    s.append(u'c');  // needs 8: fits in the slack
    // An unchanged address proves that no new block was taken. The three units and the terminator
    // fill the 8 bytes exactly, so the next append has to allocate again.
    EXPECT_EQ(s.rawWide(), grown);
    EXPECT_EQ(unitsOf(s), u"abc");
    s.append(wstr(u"def"));
    EXPECT_EQ(unitsOf(s), u"abcdef");
    EXPECT_EQ(s.wideCapacity(), grantFor(14));
}

TEST_F(WideString, AppendToABorrowedTextCopiesFirst) {
    static const KorWChar literal[] = u"ab";
    KorWString s(KorWString::Borrow, literal);
    // The first append moves the text into an owned block, and the second extends that block. The
    // literal must stay "ab" throughout.
    s.append(u'c');
    s.append(KorWString(KorWString::Borrow, u"de"));
    EXPECT_EQ(unitsOf(s), u"abcde");
    EXPECT_EQ(std::u16string(literal), u"ab");
    KorWString still(KorWString::Borrow, literal);
    still.append(KorWString());  // nothing to add: stays borrowed
    EXPECT_EQ(still.rawWide(), literal);
}

// Source and target are the same text here, so growing can release the block being read. Even
// without growth, the first unit copied overwrites the terminator that marks the source's end, so
// the length must be fixed before copying starts.
TEST_F(WideString, AppendToItself) {
    KorWString s = wstr(u"ab");
    s.append(s);
    EXPECT_EQ(unitsOf(s), u"abab");
    KorWString roomy = wstr(u"abcdefg");
    roomy = wstr(u"xy");
    roomy.append(u'z');
    roomy.append(roomy);
    EXPECT_EQ(unitsOf(roomy), u"xyzxyz");
}

// After a match the scan goes on behind it in the original text. In "aXbXXc" the single X at 1
// does not match "XX", the pair at 3 does, and the result is "aXb-c". Searching the inserted text
// again would never finish when "a" is replaced by "aa".
TEST_F(WideString, ReplaceAll) {
    struct Row {
        std::u16string text;
        std::u16string from;
        std::u16string to;
        std::u16string expected;
    };
    const Row rows[] = {
        {u"a\\b", u"\\", u"\\\\", u"a\\\\b"},
        {u"a\\b\\c\\", u"\\", u"\\\\", u"a\\\\b\\\\c\\\\"},
        {u"aaa", u"a", u"aa", u"aaaaaa"},  // the inserted text is not searched again
        {u"abab", u"ab", u"", u""},
        {u"aXbXXc", u"XX", u"-", u"aXb-c"},
        {u"aaaa", u"aa", u"b", u"bb"},  // matches do not overlap
        {u"none here", u"z", u"y", u"none here"},
    };
    for (const Row& row : rows) {
        KorWString s = wstr(row.text);
        s.replaceAll(wstr(row.from), wstr(row.to));
        EXPECT_EQ(unitsOf(s), row.expected) << hexUnits(row.text);
    }
}

// The raw pointer still equals the literal, so the string was neither copied nor made private. An
// empty search text needs its own early exit, because find() reports it at 0 every time and a
// replacing loop would make no progress.
TEST_F(WideString, ReplaceAllThatChangesNothingKeepsTheText) {
    static const KorWChar literal[] = u"a\\b";
    const struct {
        const char* why;
        KorWString from;
        KorWString to;
    } rows[] = {
        {"from equals to", wstr(u"\\"), wstr(u"\\")},
        {"from has no text", KorWString(), wstr(u"x")},
        {"from is empty", wstr(u""), wstr(u"x")},
        {"no occurrence", wstr(u"/"), wstr(u"x")},
    };
    for (const auto& row : rows) {
        KorWString s(KorWString::Borrow, literal);
        s.replaceAll(row.from, row.to);
        EXPECT_EQ(s.rawWide(), literal) << row.why;
    }
    KorWString empty;
    empty.replaceAll(wstr(u"a"), wstr(u"b"));
    EXPECT_EQ(empty.rawWide(), nullptr);
}

TEST_F(WideString, ReplaceAllResultIsExact) {
    KorWString s = wstr(u"C:\\a\\b");
    s.replaceAll(wstr(u"\\"), wstr(u"\\\\"));
    // The text has 6 units and both backslashes are doubled, which makes 8, plus the terminator.
    // The final size is met exactly, with no room left over from growing step by step.
    EXPECT_EQ(s.wideCapacity(), grantFor((8 + 1) * 2));
}

TEST_F(WideString, WritableUnitsMakesABorrowedTextPrivate) {
    static const KorWChar literal[] = u"ab";
    KorWString s(KorWString::Borrow, literal);
    KorWChar* units = s.writableUnits();
    // A fatal check, because the next line writes through the pointer. If it still pointed at the
    // literal, that write would go to constant storage.
    ASSERT_NE(units, literal);
    units[0] = u'x';
    EXPECT_EQ(unitsOf(s), u"xb");
    EXPECT_EQ(std::u16string(literal), u"ab");
    // A string without text has no units to hand out, so callers must be ready for a null pointer
    // before they write.
    EXPECT_EQ(KorWString().writableUnits(), nullptr);
}

}  // namespace
