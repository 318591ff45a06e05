// Byte string: ownership kinds, exact-size blocks, search, replacement, hash.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "testing/test_services.h"
#include "kor/korcstring.h"
#include "kor/korlist.h"

namespace {

// Checks KorCString mainly through three observations: equals for the content, the text() pointer
// for whether storage was shared, kept or replaced, and capacity() for whether the string owns a
// block, 0 meaning it does not. The ownership tests come first because replacing and appending
// build on the same rule: borrowed text is never written, and owned text is changed in place only
// when it fits. Several tests pass a string a pointer into its own text, which must be read
// correctly before it is overwritten or freed. A null text and an empty one count as different
// values throughout.
TEST(KorCStringHash, KnownValues) {
    struct Row {
        const char* text;
        uint32_t hash;
    } rows[] = {
        {nullptr, 0u}, {"", 5381u}, {"abc", 193485963u}, {"\xE9", 177550u},  // bytes above 0x7F count as negative
    };
    // The hash starts at 5381 and takes h * 33 + c for each character. For "\xE9" that is 177573 -
    // 23 = 177550, as the byte is read as signed; null skips this and gives 0.
    for (const Row& row : rows)
        EXPECT_EQ(KorCString::HashFunc::hash(row.text), row.hash) << (row.text ? row.text : "null");
    EXPECT_EQ(KorCString::HashFunc()(KorCString("abc")), 193485963u);
}

TEST(KorCStringOwnership, CopyingABorrowedStringBorrowsAgain) {
    // Static, because a borrowing string keeps only the pointer and the text has to outlive it.
    static const char literal[] = "borrowed";
    KorCString borrowed(KorCString::Borrow, literal);
    KorCString copy(borrowed);
    EXPECT_EQ(copy.text(), literal);
    EXPECT_EQ(copy.capacity(), 0);
    KorCString assigned;
    assigned = borrowed;
    EXPECT_EQ(assigned.text(), literal);
    EXPECT_EQ(assigned.capacity(), 0);
}

TEST(KorCStringOwnership, CopyingAnOwnedStringCopiesTheText) {
    KorCString owned("owned");
    KorCString copy(owned);
    EXPECT_NE(copy.text(), owned.text());
    EXPECT_TRUE(copy.equals("owned"));
    // At least five characters and the terminator.
    EXPECT_GE(copy.capacity(), 6);
}

TEST(KorCStringOwnership, AppendToBorrowedAllocatesExactSizeAndLeavesLiteral) {
    static const char literal[] = "abc";
    KorCString s(KorCString::Borrow, literal);
    s.append("de");
    EXPECT_STREQ(literal, "abc");
    EXPECT_TRUE(s.equals("abcde"));
    // 6 bytes requested; the pool grants the next multiple of 4.
    EXPECT_EQ(s.capacity(), 8);
}

TEST(KorCStringOwnership, AppendUsesSlackInPlace) {
    KorCString s("ab");  // 3 bytes requested, 4 granted
    ASSERT_EQ(s.capacity(), 4);
    const char* before = s.text();
    s.append("c");
    EXPECT_EQ(s.text(), before);
    EXPECT_TRUE(s.equals("abc"));
    s.append("d");  // needs 5 bytes: moves to a new block
    EXPECT_TRUE(s.equals("abcd"));
    EXPECT_EQ(s.capacity(), 8);
}

TEST(KorCStringOwnership, AssigningOwnTextChangesNothing) {
    KorCString s("same");
    const char* text = s.text();
    const int32_t capacity = s.capacity();
    // The source is the string's own block, so freeing it before copying would lose the text.
    s = s.text();
    EXPECT_EQ(s.text(), text);
    EXPECT_EQ(s.capacity(), capacity);
    EXPECT_TRUE(s.equals("same"));
}

TEST(KorCStringOwnership, AssigningATailOfItsOwnTextIsSafe) {
    KorCString s("prefix-tail");
    // Skips the seven characters of "prefix-", leaving a source inside the block that the
    // assignment is about to reuse or release.
    s = s.text() + 7;
    EXPECT_TRUE(s.equals("tail"));
}

TEST(KorCStringOwnership, AppendingItsOwnTextIsSafe) {
    // Within the block's slack (the copy overlaps the text it reads) and
    // past it (the text moves to a new block).
    struct Row {
        const char* text;
        int32_t from;
        const char* expected;
    } rows[] = {
        {"a", 0, "aa"},
        {"abc", 1, "abcbc"},
        {"abcdefg", 0, "abcdefgabcdefg"},
    };
    // "aa" needs 3 bytes and fits the 4 granted, so the first copied character lands on the
    // terminator of the text being read; a copy that runs until it meets the terminator would not
    // stop. "abcbc" needs 6 bytes and moves.
    for (const Row& row : rows) {
        KorCString s(row.text);
        s.append(s.text() + row.from);
        EXPECT_TRUE(s.equals(row.expected)) << row.expected << " got " << s.c_str();
    }
    KorCString slack("a");
    ASSERT_GE(slack.capacity(), 3) << "the first row must append in place";
}

// A cleared string goes back to null, not to "", and gives up its block.
TEST(KorCStringOwnership, ClearLeavesNullText) {
    KorCString s("x");
    s.clear();
    EXPECT_EQ(s.text(), nullptr);
    EXPECT_EQ(s.capacity(), 0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.length(), 0);
}

// isEmpty holds for both, so only equals or text() can tell them apart.
TEST(KorCStringEquals, NullAndEmptyDiffer) {
    KorCString null;
    KorCString empty("");
    EXPECT_TRUE(null.equals(nullptr));
    EXPECT_FALSE(null.equals(""));
    EXPECT_FALSE(empty.equals(nullptr));
    EXPECT_TRUE(empty.equals(""));
    EXPECT_TRUE(null.isEmpty());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(KorCString("a").equals("ab"));
}

TEST(KorCStringFind, Table) {
    struct Row {
        const char* text;
        const char* needle;
        int32_t start;
        int32_t expected;
    } rows[] = {
        {"xyz", "yz", 1, 1},  {"xyz", "yz", 2, -1},   // start beyond len - n
        {"xyz", "", -5, 0},                           // empty needle: 0 whatever the start
        {"xyz", "", 99, 0},   {"xy", "xyz", -1, -1},  // longer needle: -1 before the start is checked
        {"xyz", "x", 3, -1},                          // start at the length
        {"abab", "ab", 1, 2}, {nullptr, "a", 0, -1}, {"aaa", nullptr, 0, 0},
    };
    // A null needle acts like an empty one and gives 0, while a null text finds nothing. Negative
    // starts appear here only in rows answered before the start is checked.
    for (const Row& row : rows) {
        KorCString s(row.text);
        EXPECT_EQ(s.find(row.needle, row.start), row.expected)
            << (row.text ? row.text : "null") << " / " << (row.needle ? row.needle : "null") << " from " << row.start;
    }
}

TEST(KorCStringFind, NegativeStartIsReported) {
    kortest::TestServices& host = kortest::TestServices::instance();
    // The host services are shared between tests, so earlier reports must go before counting.
    host.asserts().clear();
    // The needle is neither empty nor longer than the text, so the search gets as far as checking
    // the start.
    KorCString s("xyz");
    EXPECT_EQ(s.find("x", -1), -1);
    ASSERT_EQ(host.asserts().reports().size(), 1u);
    const kortest::HostAssertReport& report = host.asserts().reports()[0];
    EXPECT_EQ(report.expression, "start >= 0");
    EXPECT_EQ(report.file, ".\\plxcstring");
    EXPECT_EQ(report.line, 532);
}

TEST(KorCStringReplace, SameLengthWritesInPlace) {
    KorCString s("hello");
    const char* before = s.text();
    s.replace(1, 3, "ipp");
    EXPECT_EQ(s.text(), before);
    EXPECT_TRUE(s.equals("hippo"));
}

TEST(KorCStringReplace, SameLengthFromItsOwnTextIsSafe) {
    KorCString s("abcdef");
    // Source and target overlap by three characters, with the target first. Copying from the front
    // gives "acdeff"; copying from the back would read characters already overwritten.
    s.replace(1, 4, s.text() + 2);  // "cdef" over "bcde"
    EXPECT_TRUE(s.equals("acdeff")) << s.c_str();
}

TEST(KorCStringReplace, Table) {
    struct Row {
        const char* text;
        int32_t start;
        int32_t count;
        const char* with;
        const char* expected;
    } rows[] = {
        {"hello", 0, 1, "J", "Jello"},      {"hello", 1, 3, "", "ho"},    {"hello", 5, 0, "!", "hello!"},
        {"hello", 2, 2, "LLLL", "heLLLLo"}, {"hello", 0, 5, nullptr, ""},
    };
    // A count of 0 at the length appends, and a null replacement removes the range just as an
    // empty one does.
    for (const Row& row : rows) {
        KorCString s(row.text);
        s.replace(row.start, row.count, row.with);
        EXPECT_TRUE(s.equals(row.expected)) << row.expected << " got " << s.c_str();
    }
}

TEST(KorCStringReplace, BorrowedTextIsNeverWritten) {
    // A writable array, so a wrong write would show up as changed text in the check below. The
    // replacement has the same length, so only the borrowing keeps it from being done in place.
    static char literal[] = "abc";
    KorCString s(KorCString::Borrow, literal);
    s.replace(0, 1, "x");
    EXPECT_STREQ(literal, "abc");
    EXPECT_TRUE(s.equals("xbc"));
    // The string now owns a block of its own.
    EXPECT_GT(s.capacity(), 0);
}

TEST(KorCStringReplaceAll, Table) {
    struct Row {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } rows[] = {
        {"a\\b\\c", "\\", "\\\\", "a\\\\b\\\\c"},  // the inserted text is not searched again
        {"PLXModelFeature::KorIDPar", "PLXModelFeature::", "", "KorIDPar"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "x", "y", "abc"},
        {"abab", "ab", "ab", "abab"},  // equal texts: nothing happens
        {"", "a", "b", ""},
        {"aXbXc", "X", "", "abc"},
    };
    // "aaa" with "a" to "aa" gives exactly six letters. Searching the inserted text again would
    // find a new match each time and never finish.
    for (const Row& row : rows) {
        KorCString s(row.text);
        s.replaceAll(row.from, row.to);
        EXPECT_TRUE(s.equals(row.expected)) << row.text << " -> " << s.c_str();
    }
}

TEST(KorCStringStream, WritesTextAndNothingForNull) {
    std::ostringstream out;
    // The null string sits between the other two, so anything written for it would split "abcd".
    out << KorCString("abc") << KorCString() << KorCString("d");
    EXPECT_EQ(out.str(), "abcd");
}

TEST(KorCStringListGrowth, AppendingAnElementOfTheListItselfSurvivesTheGrowth) {
    for (int32_t filled : {1, 3, 7}) {  // capacities 2, 4 and 8: the next append grows
        KorCStringList list(filled + 1);
        // The constructor must copy the text, since the temporary std::string is gone once the
        // statement ends.
        for (int32_t i = 1; i <= filled; ++i) list.append(KorCString(("element " + std::to_string(i)).c_str()));
        // With filled = 3 the four slots are full, so this append moves the list to a new block
        // while its argument still lies in the old one.
        list.append(list.at(1));
        ASSERT_EQ(list.count(), filled + 1);
        EXPECT_STREQ(list.at(filled + 1).text(), "element 1") << filled;
        // The source element must keep its text as well, not have it moved out into the new one.
        EXPECT_STREQ(list.at(1).text(), "element 1") << filled;
    }
}

}  // namespace
