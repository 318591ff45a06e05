// The system's own coder between UTF-16LE and UTF-8, which the benchmarks
// measure ours against, on either side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/system_coder.h"

namespace {

// Runs the system coder over texts given both as UTF-16 units and as UTF-8 bytes, so one table
// serves both directions. Each coder has its direction fixed when it is built and is used for many
// calls, so a call must leave nothing behind, even after a refusal. Sizes go in and come back in
// bytes, and -1 means that the input or the buffer was refused.
struct CoderCase {
    const char* label;
    std::u16string units;
    std::string utf8;
};

// Puts the low byte first, as UTF-16LE wants: U+4E2D becomes 2D 4E.
std::string bytesOf(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TEST(PlatformSystemCoder, ConvertsBothWays) {
    const std::vector<CoderCase> cases = {
        {"ASCII", u"plain text", "plain text"},
        {"Latin-1", u"caf\u00E9 \u00DF", "caf\xC3\xA9 \xC3\x9F"},
        {"CJK", u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"a surrogate pair", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
        {"a NUL inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    using Direction = PlatformSystemCoder::Direction;
    PlatformSystemCoder toUtf8(Direction::kUtf16ToUtf8);
    PlatformSystemCoder toUtf16(Direction::kUtf8ToUtf16);
    ASSERT_TRUE(toUtf8.ready());
    ASSERT_TRUE(toUtf16.ready());
    EXPECT_STRNE(PlatformSystemCoder::name(Direction::kUtf16ToUtf8), "");
    for (const CoderCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Twice each, so that nothing of one text stays for the next.
        for (int round = 0; round < 2; ++round) {
            // Eight spare bytes of 7F, a value found in none of the texts, make a write just past
            // the result visible.
            std::string out(c.utf8.size() + 8, '\x7F');
            const long long n = toUtf8.convert(c.units.data(), c.units.size() * 2, &out[0], out.size());
            // Must stop the test on failure, since n is used as a length and an index below and
            // could be -1.
            ASSERT_EQ(n, static_cast<long long>(c.utf8.size()));
            EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.utf8);
            EXPECT_EQ(out[static_cast<size_t>(n)], '\x7F') << "no terminator is added";

            std::string wide(c.units.size() * 2 + 8, '\x7F');
            const long long m = toUtf16.convert(c.utf8.data(), c.utf8.size(), &wide[0], wide.size());
            ASSERT_EQ(m, static_cast<long long>(c.units.size() * 2));
            EXPECT_EQ(wide.substr(0, static_cast<size_t>(m)), bytesOf(c.units));
        }
    }
}

TEST(PlatformSystemCoder, RefusesMalformedTextAndTooSmallBuffers) {
    using Direction = PlatformSystemCoder::Direction;
    PlatformSystemCoder toUtf8(Direction::kUtf16ToUtf8);
    PlatformSystemCoder toUtf16(Direction::kUtf8ToUtf16);
    char out[64];

    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    const std::u16string loneHigh =
        u"a\xD800"
        u"b";
    EXPECT_EQ(toUtf8.convert(loneHigh.data(), loneHigh.size() * 2, out, sizeof out), -1);
    // C3 opens a two-byte sequence, but "(" is not a continuation byte.
    const std::string broken = "a\xC3(b";
    EXPECT_EQ(toUtf16.convert(broken.data(), broken.size(), out, sizeof out), -1);

    const std::u16string cjk = u"\u4E2D\u6587";  // 6 bytes of UTF-8
    // One byte short of the 6 needed: the whole call is refused, with no partial count for the
    // first character.
    EXPECT_EQ(toUtf8.convert(cjk.data(), cjk.size() * 2, out, 5), -1);
    const std::string ascii = "abcd";  // 8 bytes of UTF-16
    EXPECT_EQ(toUtf16.convert(ascii.data(), ascii.size(), out, 7), -1);

    // Still usable after a refusal.
    EXPECT_EQ(toUtf8.convert(cjk.data(), cjk.size() * 2, out, sizeof out), 6);
    EXPECT_EQ(toUtf16.convert(ascii.data(), ascii.size(), out, sizeof out), 8);
}

}  // namespace
