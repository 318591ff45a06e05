// The one UTF-8/UTF-16 coder under its three policies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kor/korutf8.h"

namespace {

// Repeated through the count constructor in the expected texts, so a row states how many
// replacements it wants: std::u16string(3, kFFFD) is three U+FFFD.
constexpr char16_t kFFFD = 0xFFFD;

std::string hex(const std::string& bytes) {
    std::string out;
    // Two digits, a space and the terminator fill the four bytes exactly.
    char cell[4];
    // Taken as unsigned char so that 0xC3 prints as C3; a negative char would widen to FFFFFFC3
    // and be cut off by the cell.
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", b);
        out += cell;
    }
    return out;
}

std::string hex(const std::u16string& units) {
    std::string out;
    // A unit is at most FFFF, so four digits, a space and the terminator always fit.
    char cell[6];
    for (char16_t u : units) {
        std::snprintf(cell, sizeof cell, "%04X ", static_cast<unsigned>(u));
        out += cell;
    }
    return out;
}

// What each policy makes of one input; `failed` stands for a failed conversion.
struct Expect {
    bool failed;
    std::u16string units;
};
// A failed conversion must also return no units: "ab" followed by a truncated sequence yields an
// empty text, not "ab".
const Expect kFails{true, u""};
Expect gives(std::u16string units) { return Expect{false, std::move(units)}; }

struct DecodeRow {
    const char* what;
    std::string bytes;
    Expect strict;
    Expect lenient;
    // No failure flag here, because replacing must succeed on every input.
    std::u16string replaced;
};

TEST(Utf8Decode, EachPolicyOnWellFormedAndIllFormedInput) {
    const std::u16string smiley = u"\U0001F600";
    const DecodeRow rows[] = {
        {"empty", "", gives(u""), gives(u""), u""},
        {"ascii run past the fast path", "abcdefghijklmnopq", gives(u"abcdefghijklmnopq"), gives(u"abcdefghijklmnopq"),
         u"abcdefghijklmnopq"},
        {"two bytes", "caf\xC3\xA9", gives(u"caf\u00E9"), gives(u"caf\u00E9"), u"caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC", gives(u"\u20AC"), gives(u"\u20AC"), u"\u20AC"},
        {"four bytes become a pair", "\xF0\x9F\x98\x80", gives(smiley), gives(smiley), smiley},
        {"last code point", "\xF4\x8F\xBF\xBF", gives(u"\U0010FFFF"), gives(u"\U0010FFFF"), u"\U0010FFFF"},
        {"ascii around a pair after eight bytes",
         "12345678\xF0\x9F\x98\x80"
         "9",
         gives(u"12345678\U0001F600"
               "9"),
         gives(u"12345678\U0001F600"
               "9"),
         u"12345678\U0001F600"
         "9"},
        {"surrogate form", "\xED\xA0\xBD", kFails, gives(std::u16string(1, char16_t(0xD83D))),
         std::u16string(3, kFFFD)},
        {"overlong slash", "\xC0\xAF", kFails, kFails, std::u16string(2, kFFFD)},
        {"overlong three bytes", "\xE0\x80\xAF", kFails, kFails, std::u16string(3, kFFFD)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFails, kFails, std::u16string(4, kFFFD)},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", kFails, kFails, std::u16string(5, kFFFD)},
        {"stray continuation", "a\x80z", kFails, kFails, u"a\uFFFDz"},
        {"truncated at the end", "ab\xE2\x82", kFails, kFails, u"ab\uFFFD"},
        {"broken by ascii",
         "\xE2\x82"
         "a",
         kFails, kFails,
         u"\uFFFD"
         "a"},
        {"latin-1 byte", "caf\xE9!", kFails, kFails, u"caf\uFFFD!"},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.what);
        bool ok = false;
        std::u16string got = korUtf16Of(row.bytes.data(), row.bytes.size(), KorUtfPolicy::kStrict, &ok);
        EXPECT_EQ(!ok, row.strict.failed);
        EXPECT_EQ(got, row.strict.units) << hex(got);
        got = korUtf16Of(row.bytes.data(), row.bytes.size(), KorUtfPolicy::kLenient, &ok);
        EXPECT_EQ(!ok, row.lenient.failed);
        EXPECT_EQ(got, row.lenient.units) << hex(got);
        got = korUtf16Of(row.bytes.data(), row.bytes.size(), KorUtfPolicy::kReplace, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, row.replaced) << hex(got);
    }
}

struct EncodeRow {
    const char* what;
    std::u16string units;
    // Null differs from "", which is a successful conversion of an empty text.
    const char* strict;  // null: the conversion fails
    std::string lenient;
    std::string replaced;
};

TEST(Utf8Encode, PairsJoinAndLoneSurrogatesFollowThePolicy) {
    const std::u16string high(1, char16_t(0xD83D));
    const std::u16string low(1, char16_t(0xDE00));
    const EncodeRow rows[] = {
        {"empty", u"", "", "", ""},
        {"ascii run", u"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"},
        {"two and three bytes", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC",
         "\xC3\xA9\xE2\x82\xAC"},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"pair after four ascii units", u"abcd\U0001F600", "abcd\xF0\x9F\x98\x80", "abcd\xF0\x9F\x98\x80",
         "abcd\xF0\x9F\x98\x80"},
        {"lone high", high, nullptr, "\xED\xA0\xBD", "\xEF\xBF\xBD"},
        {"lone low", low, nullptr, "\xED\xB8\x80", "\xEF\xBF\xBD"},
        {"high at the end", u"ab" + high, nullptr, "ab\xED\xA0\xBD", "ab\xEF\xBF\xBD"},
        {"reversed pair", low + high, nullptr, "\xED\xB8\x80\xED\xA0\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const EncodeRow& row : rows) {
        SCOPED_TRACE(row.what);
        bool ok = false;
        std::string got = korUtf8Of(row.units.data(), row.units.size(), KorUtfPolicy::kStrict, &ok);
        EXPECT_EQ(ok, row.strict != nullptr);
        EXPECT_EQ(got, row.strict ? row.strict : "") << hex(got);
        got = korUtf8Of(row.units.data(), row.units.size(), KorUtfPolicy::kLenient, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, row.lenient) << hex(got);
        got = korUtf8Of(row.units.data(), row.units.size(), KorUtfPolicy::kReplace, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, row.replaced) << hex(got);
    }
}

TEST(Utf8RoundTrip, LenientKeepsEveryUnitSequence) {
    // Every unit value, lone surrogates among them, in one text.
    std::u16string all;
    // The counter is wider than a unit, since a 16-bit one would wrap at FFFF and never end the
    // loop. In ascending order only DBFF and DC00 meet as high and low; they join into one
    // four-byte character, and every other surrogate stays alone.
    for (uint32_t u = 1; u <= 0xFFFF; ++u) all.push_back(static_cast<char16_t>(u));
    bool ok = false;
    const std::string bytes = korUtf8Of(all.data(), all.size(), KorUtfPolicy::kLenient, &ok);
    ASSERT_TRUE(ok);
    // The capacity is an upper bound for any text of that many units, so a mostly three-byte text
    // tests it well.
    EXPECT_LE(bytes.size(), korUtf8Capacity(all.size()));
    // Decoding must be lenient too, as the strict policy rejects the three-byte surrogates written
    // above.
    EXPECT_EQ(korUtf16Of(bytes.data(), bytes.size(), KorUtfPolicy::kLenient, &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Utf8Helpers, SurrogatesAndSingleCodePoints) {
    EXPECT_TRUE(korIsHighSurrogate(0xD800));
    EXPECT_TRUE(korIsHighSurrogate(0xDBFF));
    EXPECT_FALSE(korIsHighSurrogate(0xDC00));
    EXPECT_TRUE(korIsLowSurrogate(0xDFFF));
    EXPECT_FALSE(korIsSurrogate(0xE000));
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(korJoinSurrogates(0xD83D, 0xDE00), 0x1F600u);
    EXPECT_EQ(korJoinSurrogates(0xDBFF, 0xDFFF), 0x10FFFFu);
    char16_t units[2] = {0, 0};
    // The first code point that needs two units: its offset from 0x10000 is zero, so both halves
    // are the lowest of their ranges.
    EXPECT_EQ(korPutUtf16(0x10000, units), 2);
    EXPECT_EQ(units[0], 0xD800);
    EXPECT_EQ(units[1], 0xDC00);
    EXPECT_EQ(korPutUtf16(0xFFFF, units), 1);
    std::string out;
    // Each call adds to the end of the text: 7F is the last one-byte value, 80 the first of two
    // bytes (C2 80), and 10FFFF takes four.
    korAppendUtf8(out, 0x7F);
    korAppendUtf8(out, 0x80);
    korAppendUtf8(out, 0x10FFFF);
    EXPECT_EQ(out, "\x7F\xC2\x80\xF4\x8F\xBF\xBF");
}

}  // namespace
