// The coder's vector paths against its scalar one, where vector code goes
// wrong: sequences that straddle a 16- or 32-byte block, runs of ASCII that
// end inside a block, ill-formed input at a block's edge, every length up to
// 64, and output blocks sized exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kor/korutf8.h"

namespace {

constexpr KorUtfPolicy kPolicies[] = {KorUtfPolicy::kStrict, KorUtfPolicy::kLenient, KorUtfPolicy::kReplace};
constexpr unsigned char kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

const char* policyName(KorUtfPolicy policy) {
    return policy == KorUtfPolicy::kStrict ? "strict" : policy == KorUtfPolicy::kLenient ? "lenient" : "replace";
}

std::vector<KorUtfPath> vectorPaths() {
    std::vector<KorUtfPath> paths;
    for (KorUtfPath path : {KorUtfPath::kSse2, KorUtfPath::kAvx2})
        if (korUtfPathAvailable(path)) paths.push_back(path);
    return paths;
}

std::string hex(const void* data, size_t bytes) {
    std::string out;
    char cell[4];
    for (size_t i = 0; i < bytes; ++i) {
        std::snprintf(cell, sizeof cell, "%02X ", static_cast<const unsigned char*>(data)[i]);
        out += cell;
    }
    return out;
}

/// One conversion's answer: failed, or the output, and whether the bytes
/// past the room stayed untouched.
struct Answer {
    bool failed = false;
    std::string out;  // raw bytes, also for units
    bool guardKept = true;
    bool operator==(const Answer& other) const { return failed == other.failed && out == other.out; }
};

Answer encode(KorUtfPath path, const std::u16string& units, KorUtfPolicy policy) {
    // The room a caller that sized the block exactly gives: what the units
    // encode to (a failed strict conversion may stop anywhere, so it gets
    // the worst case).
    const size_t room =
        policy == KorUtfPolicy::kStrict ? korUtf8Capacity(units.size()) : korUtf8Length(units.data(), units.size());
    std::vector<unsigned char> out(room + kGuardBytes, kGuard);
    const size_t n =
        korUtf16ToUtf8Along(path, units.data(), units.size(), reinterpret_cast<char*>(out.data()), room, policy);
    Answer a;
    a.failed = n == kKorUtfFailed;
    if (!a.failed) a.out.assign(reinterpret_cast<const char*>(out.data()), n);
    for (size_t i = room; i < out.size(); ++i) a.guardKept = a.guardKept && out[i] == kGuard;
    return a;
}

Answer decode(KorUtfPath path, const std::string& bytes, KorUtfPolicy policy) {
    // Exactly the counted units under the policies that fail on what the
    // count does not foresee; a unit a byte when ill-formed pieces are replaced.
    const size_t room = policy == KorUtfPolicy::kReplace ? bytes.size() : korUtf16UnitsOf(bytes.data(), bytes.size());
    std::vector<char16_t> out(room + kGuardBytes / 2, static_cast<char16_t>(kGuard * 0x101));
    const size_t n = korUtf8ToUtf16Along(path, bytes.data(), bytes.size(), out.data(), room, policy);
    Answer a;
    a.failed = n == kKorUtfFailed;
    if (!a.failed) a.out.assign(reinterpret_cast<const char*>(out.data()), n * 2);
    for (size_t i = room; i < out.size(); ++i) a.guardKept = a.guardKept && out[i] == kGuard * 0x101;
    return a;
}

void expectSameEncoding(const std::u16string& units, const std::string& what) {
    for (KorUtfPolicy policy : kPolicies) {
        const Answer reference = encode(KorUtfPath::kScalar, units, policy);
        for (KorUtfPath path : vectorPaths()) {
            const Answer got = encode(path, units, policy);
            EXPECT_TRUE(got == reference)
                << what << ", " << policyName(policy) << ", path " << static_cast<int>(path) << ": units "
                << hex(units.data(), units.size() * 2) << "\n got "
                << (got.failed ? "failure" : hex(got.out.data(), got.out.size())) << "\n want "
                << (reference.failed ? "failure" : hex(reference.out.data(), reference.out.size()));
            EXPECT_TRUE(got.guardKept) << what << ", " << policyName(policy) << ": wrote past the room";
        }
    }
}

void expectSameDecoding(const std::string& bytes, const std::string& what) {
    for (KorUtfPolicy policy : kPolicies) {
        const Answer reference = decode(KorUtfPath::kScalar, bytes, policy);
        for (KorUtfPath path : vectorPaths()) {
            const Answer got = decode(path, bytes, policy);
            EXPECT_TRUE(got == reference)
                << what << ", " << policyName(policy) << ", path " << static_cast<int>(path) << ": bytes "
                << hex(bytes.data(), bytes.size()) << "\n got "
                << (got.failed ? "failure" : hex(got.out.data(), got.out.size())) << "\n want "
                << (reference.failed ? "failure" : hex(reference.out.data(), reference.out.size()));
            EXPECT_TRUE(got.guardKept) << what << ", " << policyName(policy) << ": wrote past the room";
        }
    }
}

// Pieces placed after every number of ASCII units or bytes from 0 to 70, so
// that each starts, straddles and ends at every offset of a 16- and 32-wide
// block, and followed by more ASCII (or by nothing).
struct UnitPiece {
    const char* what;
    std::u16string units;
};
const UnitPiece kUnitPieces[] = {
    {"two-byte unit", u"\u00E9"},
    {"three-byte unit", u"\u4E2D"},
    {"pair", u"\U0001F600"},
    {"two pairs", u"\U0001F600\U0010FFFF"},
    {"lone high", std::u16string(1, char16_t(0xD83D))},
    {"lone low", std::u16string(1, char16_t(0xDE00))},
    {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}},
    {"high, high, low", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}},
    {"mixed forms", u"\u00E9\u4E2D\U0001F600\u07FF\u0800\uFFFF\u0080"},
    {"greek word", u"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9"},
};

struct BytePiece {
    const char* what;
    std::string bytes;
};
const BytePiece kBytePieces[] = {
    {"two-byte form", "\xC3\xA9"},
    {"three-byte form", "\xE4\xB8\xAD"},
    {"four-byte form", "\xF0\x9F\x98\x80"},
    {"last code point", "\xF4\x8F\xBF\xBF"},
    {"surrogate form", "\xED\xA0\xBD"},
    {"surrogate pair in three-byte forms", "\xED\xA0\xBD\xED\xB8\x80"},
    {"overlong two", "\xC0\xAF"},
    {"overlong C1", "\xC1\xBF"},
    {"overlong three", "\xE0\x80\xAF"},
    {"overlong four", "\xF0\x80\x80\x80"},
    {"above U+10FFFF", "\xF4\x90\x80\x80"},
    {"F5 lead", "\xF5\x80\x80\x80"},
    {"five-byte lead", "\xF8\x88\x80\x80\x80"},
    {"FF", "\xFF"},
    {"stray continuation", "\x80"},
    {"two stray continuations", "\xBF\x80"},
    {"truncated three", "\xE2\x82"},
    {"truncated four", "\xF0\x9F\x98"},
    {"lead before a lead", "\xC3\xC3\xA9"},
    {"latin-1 byte", "\xE9"},
    {"mixed forms", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    {"greek word", "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8"},
};

TEST(Utf8Paths, EncodingMatchesTheScalarPathAtEveryBlockOffset) {
    for (const UnitPiece& piece : kUnitPieces) {
        for (size_t before = 0; before <= 70; ++before) {
            for (size_t after : {size_t(0), size_t(1), size_t(17), size_t(40)}) {
                std::u16string units(before, u'a');
                units += piece.units;
                units.append(after, u'z');
                expectSameEncoding(units, std::string(piece.what) + " after " + std::to_string(before) + " units");
                // The same among non-ASCII units, so that blocks take the
                // mixed path rather than the ASCII one.
                std::u16string mixed(before, u'\u03C9');
                mixed += piece.units;
                mixed.append(after, u'\u4E00');
                expectSameEncoding(mixed, std::string(piece.what) + " after " + std::to_string(before) + " omegas");
            }
        }
    }
}

TEST(Utf8Paths, DecodingMatchesTheScalarPathAtEveryBlockOffset) {
    for (const BytePiece& piece : kBytePieces) {
        for (size_t before = 0; before <= 70; ++before) {
            for (size_t after : {size_t(0), size_t(1), size_t(17), size_t(40), size_t(90)}) {
                std::string bytes(before, 'a');
                bytes += piece.bytes;
                bytes.append(after, 'z');
                expectSameDecoding(bytes, std::string(piece.what) + " after " + std::to_string(before) + " bytes");
                // Among two- and three-byte forms: the piece at odd and even
                // offsets inside the pattern steps.
                std::string mixed;
                for (size_t i = 0; i < before; ++i) mixed += i % 3 == 2 ? "\xE4\xB8\x80" : "\xCF\x89";
                mixed += piece.bytes;
                for (size_t i = 0; i < after; ++i) mixed += i % 2 ? "\xF0\x9F\x98\x80" : "\xCF\x89";
                expectSameDecoding(mixed, std::string(piece.what) + " after " + std::to_string(before) + " forms");
            }
        }
    }
}

TEST(Utf8Paths, DecodingMatchesTheScalarPathInRunsOfOneForm) {
    // Long runs of one form take steps of their own (eight two-byte forms,
    // five three-byte ones, four four-byte ones); the piece breaks the run at
    // every offset of such a step and of the 64-byte block.
    const char* const forms[] = {"\xCF\x89", "\xE4\xB8\x80", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
    for (const char* form : forms) {
        for (const BytePiece& piece : kBytePieces) {
            for (size_t before = 0; before <= 40; ++before) {
                std::string bytes;
                for (size_t i = 0; i < before; ++i) bytes += form;
                bytes += piece.bytes;
                for (size_t i = 0; i < 40; ++i) bytes += form;
                expectSameDecoding(bytes, std::string(piece.what) + " after " + std::to_string(before) + " of " +
                                              hex(form, std::char_traits<char>::length(form)));
            }
        }
    }
}

TEST(Utf8Paths, EveryLengthUpTo64OfEachKindOfText) {
    const std::u16string patterns[] = {
        u"abcdefgh",
        u"\u03B1\u03B2 \u03B3\u03B4\u03B5 ",
        u"\u4E2D\u6587\u3002",
        u"\U0001F600\U0001F30D ",
        u"a\u00E9\u4E2D\U0001F600",
    };
    for (const std::u16string& pattern : patterns) {
        std::u16string longText;
        while (longText.size() < 64) longText += pattern;
        bool ok = false;
        const std::string longBytes = korUtf8Of(longText.data(), longText.size(), KorUtfPolicy::kLenient, &ok);
        ASSERT_TRUE(ok);
        for (size_t n = 0; n <= 64; ++n) {
            // The first n units (a pair may be cut, leaving a lone high) and
            // the first n bytes (a sequence may be cut short).
            expectSameEncoding(longText.substr(0, n), "first " + std::to_string(n) + " units");
            expectSameDecoding(longBytes.substr(0, n), "first " + std::to_string(n) + " bytes");
        }
    }
}

TEST(Utf8Paths, VectorPathsGiveKnownAnswers) {
    // Not only the same as the scalar path: right.
    const std::u16string units = std::u16string(20, u'a') + u"\u00E9\u4E2D\U0001F600" + std::u16string(20, u'b');
    const std::string bytes = std::string(20, 'a') + "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" + std::string(20, 'b');
    for (KorUtfPath path : vectorPaths()) {
        const Answer e = encode(path, units, KorUtfPolicy::kStrict);
        EXPECT_FALSE(e.failed);
        EXPECT_EQ(e.out, bytes);
        const Answer d = decode(path, bytes, KorUtfPolicy::kStrict);
        EXPECT_FALSE(d.failed);
        EXPECT_EQ(d.out, std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2));
    }
}

TEST(Utf8Paths, CountsThatSizeTheOutput) {
    struct Row {
        const char* what;
        std::string bytes;
        size_t units;
    };
    const Row rows[] = {
        {"empty", "", 0},
        {"ascii across blocks", std::string(40, 'x'), 40},
        {"two- and three-byte forms", "\xC3\xA9\xE4\xB8\xAD", 2},
        {"four-byte forms count two", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 4},
        {"continuations alone count nothing", "\x80\x80", 0},
        {"forms past a 16-byte block", std::string(15, 'x') + "\xE4\xB8\xAD\xF0\x9F\x98\x80", 18},
    };
    // Long texts, where the vector counters are emptied along the way.
    std::string greek;
    for (int i = 0; i < 10000; ++i) greek += "\xCE\xB1\xF0\x9F\x98\x80";
    for (KorUtfPath path : {KorUtfPath::kScalar, KorUtfPath::kSse2, KorUtfPath::kAvx2}) {
        if (!korUtfPathAvailable(path)) continue;
        for (const Row& row : rows)
            EXPECT_EQ(korUtf16UnitsOfAlong(path, row.bytes.data(), row.bytes.size()), row.units)
                << row.what << ", path " << static_cast<int>(path);
        EXPECT_EQ(korUtf16UnitsOfAlong(path, greek.data(), greek.size()), 30000u) << static_cast<int>(path);
    }
    EXPECT_EQ(korUtf16UnitsOf(greek.data(), greek.size()), 30000u);
    std::u16string wide;
    for (int i = 0; i < 30000; ++i) wide += u"\U0001F600\u00E9a\u4E2D";
    EXPECT_EQ(korUtf8Length(wide.data(), wide.size()), 30000u * (4 + 2 + 1 + 3));
    EXPECT_EQ(korUtf8Length(wide.data(), wide.size() - 4), 29999u * 10 + 3);  // ends on a lone high
}

TEST(Utf8Paths, TerminatedUnitsFromEveryAlignment) {
    std::vector<char16_t> buffer(100, u'x');
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 0; length + start < 90; length += 7) {
            std::fill(buffer.begin(), buffer.end(), u'x');
            buffer[start + length] = 0;
            EXPECT_EQ(korTerminatedUnits(buffer.data() + start), length) << "start " << start;
        }
    }
}

}  // namespace
