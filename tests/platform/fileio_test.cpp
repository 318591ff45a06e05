// The platform's file calls: the Windows runtime's flags on either side,
// native paths, and wide text files decoded from UTF-8. Where the two sides
// differ by design, the platform's capabilities say which expectation holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "kor/platform/capabilities.h"
#include "testing/platform_traits.h"
#include "kor/platform/fileio.h"
#include "testing/file_support.h"
#include "testing/hex_support.h"
#include "testing/wide_folder.h"

namespace {

using kortest::hexBytes;
using kortest::hexUnits;
using kortest::readFile;
using kortest::writeFile;

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    std::u16string wide(const std::string& name) const { return dir.path(name); }
    kortest::WideScratchFolder dir{"kortest"};
};

TEST(NativePath, ConvertsSeparatorsAndEncoding) {
    // Where the native form is the Windows form, only the encoding changes.
    const bool identity = platformCapabilities().nativePathIsIdentity;
    struct Row {
        std::u16string path;
        std::string native;
    };
    const Row rows[] = {
        {u"\\tmp\\x.log", identity ? "\\tmp\\x.log" : "/tmp/x.log"},
        {u"C:\\dir\\f", identity ? "C:\\dir\\f" : "C:/dir/f"},
        {u"\\\\server\\share", identity ? "\\\\server\\share" : "//server/share"},
        {u"a/b", "a/b"},
        {u"caf\u00E9", "caf\xC3\xA9"},
        {u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a pair is one four-byte character
        {std::u16string{u'a', char16_t(0xD83D), u'b'},
         "a\xED\xA0\xBD"
         "b"},  // a lone surrogate keeps its form
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xED\xB8\x80\xED\xA0\xBD"},
        {u"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(nativePath(row.path.c_str()), row.native) << hexUnits(row.path);
        // A copy of its own, sized to the text: nothing read beyond it.
        const std::vector<KorWChar> copy(row.path.c_str(), row.path.c_str() + row.path.size() + 1);
        EXPECT_EQ(nativePath(copy.data()), row.native);
    }
    EXPECT_EQ(nativePath(static_cast<const KorWChar*>(nullptr)), "");
}

TEST_F(PlatformFiles, OpenFlags) {
    struct Row {
        const char* what;
        int32_t flags;
        const char* before;  // null: no file
        const char* write;
        int error;          // 0: opens
        const char* after;  // null: no file afterwards
    };
    const Row rows[] = {
        {"read-only on a missing file", kOpenReadOnly, nullptr, "", ENOENT, nullptr},
        {"write-only without create", kOpenWriteOnly, nullptr, "", ENOENT, nullptr},
        {"create", kOpenWriteOnly | kOpenCreate, nullptr, "new", 0, "new"},
        {"write over the start", kOpenWriteOnly, "abcdef", "XY", 0, "XYcdef"},
        {"truncate", kOpenWriteOnly | kOpenTruncate, "abcdef", "XY", 0, "XY"},
        {"append", kOpenWriteOnly | kOpenAppend, "abc", "XY", 0, "abcXY"},
        {"read-write", kOpenReadWrite | kOpenText, "abc", "X", 0, "Xbc"},
        {"binary", kOpenReadWrite | kOpenBinary | kOpenCreate, nullptr, "a\nb", 0, "a\nb"},
        {"text mode writes the platform's line end", kOpenWriteOnly | kOpenText | kOpenCreate, nullptr, "a\nb", 0,
         platformCapabilities().textModeWritesCrLf ? "a\r\nb" : "a\nb"},
        {"exclusive on an existing file", kOpenWriteOnly | kOpenCreate | kOpenExclusive, "x", "", EEXIST, "x"},
        {"exclusive without create", kOpenWriteOnly | kOpenExclusive, "x", "y", 0, "y"},
        {"temporary", kOpenReadWrite | kOpenCreate | kOpenTemporary | kOpenBinary, nullptr, "gone", 0, nullptr},
        {"hints are accepted", kOpenReadWrite | kOpenRandom | kOpenSequential | kOpenShortLived | kOpenNoInherit, "abc",
         "Z", 0, "Zbc"},
        {"access mode 3", 0x3, "x", "", EINVAL, "x"},
        {"wide text mode", kOpenWriteOnly | 0x20000, "x", "", EINVAL, "x"},  // not supported here
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string name = "open" + std::to_string(n++);
        if (row.before) writeFile(dir.native(name), row.before);
        errno = 0;
        const int32_t fd = platformWOpen(wide(name).c_str(), row.flags, kPermissionRead | kPermissionWrite);
        if (row.error) {
            EXPECT_EQ(fd, -1) << row.what;
            EXPECT_EQ(errno, row.error) << row.what;
        } else {
            ASSERT_NE(fd, -1) << row.what << ": errno " << errno;
            const uint32_t size = static_cast<uint32_t>(std::string(row.write).size());
            EXPECT_EQ(platformWrite(fd, row.write, size), static_cast<int32_t>(size)) << row.what;
            EXPECT_EQ(platformClose(fd), 0);
        }
        const bool exists = std::filesystem::exists(dir.native(name));
        EXPECT_EQ(exists, row.after != nullptr) << row.what;
        if (exists && row.after) {
            EXPECT_EQ(readFile(dir.native(name)), row.after) << row.what;
        }
    }
}

TEST_F(PlatformFiles, TemporaryFileKeepsItsDataUntilClosed) {
    const int32_t fd = platformWOpen(wide("swap").c_str(), kOpenReadWrite | kOpenCreate | kOpenTemporary | kOpenBinary,
                                     kPermissionRead | kPermissionWrite);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(platformWrite(fd, "12345", 5), 5);
    EXPECT_EQ(platformLseek(fd, 0, kSeekBegin), 0);
    char back[5] = {};
    EXPECT_EQ(platformRead(fd, back, 5), 5);
    EXPECT_EQ(std::string(back, 5), "12345");
    EXPECT_EQ(platformClose(fd), 0);
    EXPECT_EQ(platformWUnlink(wide("swap").c_str()), -1);  // already gone
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatformFiles, PermissionOfACreatedFile) {
    namespace fs = std::filesystem;
    const struct {
        int32_t permission;
        bool writable;
    } rows[] = {{kPermissionRead | kPermissionWrite, true}, {kPermissionRead, false}, {kPermissionWrite, true}};
    int n = 0;
    for (const auto& row : rows) {
        const std::string name = "perm" + std::to_string(n++);
        const int32_t fd = platformWOpen(wide(name).c_str(), kOpenWriteOnly | kOpenCreate, row.permission);
        ASSERT_NE(fd, -1);
        platformClose(fd);
        const fs::perms perms = fs::status(dir.native(name)).permissions();
        EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none) << name;  // writable implies readable
        EXPECT_EQ((perms & fs::perms::owner_write) != fs::perms::none, row.writable) << name;
        // Windows keeps one read-only attribute for everybody.
        if (kortest::platformTraits().ownerOnlyPermissions) {
            EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << name;
        }
    }
}

TEST_F(PlatformFiles, Seeking) {
    writeFile(dir.native("seek"), "0123456789");
    const int32_t fd = platformWOpen(wide("seek").c_str(), kOpenReadOnly, 0);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(platformLseek(fd, 4, kSeekBegin), 4);
    EXPECT_EQ(platformLseek(fd, 2, kSeekCurrent), 6);
    EXPECT_EQ(platformLseek(fd, -1, kSeekEnd), 9);
    EXPECT_EQ(platformLseek(fd, 0, 3), -1);  // no such origin
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(platformLseeki64(fd, int64_t(3) << 31, kSeekBegin), int64_t(3) << 31);
    // The 32-bit seek refuses a position it cannot return and stays put.
    EXPECT_EQ(platformLseek(fd, 0, kSeekCurrent), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(platformLseeki64(fd, 0, kSeekCurrent), int64_t(3) << 31);
    EXPECT_EQ(platformLseeki64(fd, 0, 7), -1);
    EXPECT_EQ(platformClose(fd), 0);
    EXPECT_EQ(platformClose(fd), -1);
}

TEST_F(PlatformFiles, TransfersAboveTheSignedLimitAreRefused) {
    writeFile(dir.native("big"), "x");
    const int32_t fd = platformWOpen(wide("big").c_str(), kOpenReadWrite, 0);
    ASSERT_NE(fd, -1);
    char byte = 0;
    EXPECT_EQ(platformRead(fd, &byte, 0x80000000u), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(platformWrite(fd, &byte, 0x80000000u), -1);
    EXPECT_EQ(errno, EINVAL);
    platformClose(fd);
}

TEST_F(PlatformFiles, UnlinkTakesAWidePath) {
    const std::string name = "\xC3\xA9t\xC3\xA9.tmp";
    writeFile(dir.native(name), "x");
    EXPECT_EQ(platformWUnlink(wide(name).c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir.native(name))));
}

// ---------------------------------------------------------------------------
// Wide text files

/// The whole file through fgetws pieces of at most `count` units.
std::u16string readWide(const std::u16string& path, int32_t count = 8194) {
    PlatformWFile* file = nullptr;
    if (platformWFOpenS(&file, path.c_str(), "r, ccs=UTF-8") != 0) return u"<not opened>";
    std::u16string text;
    std::u16string piece(static_cast<size_t>(count), u'\0');
    while (platformFGetWs(piece.data(), count, file)) text += piece.c_str();
    platformFClose(file);
    return text;
}

TEST_F(PlatformFiles, WideTextDecoding) {
    struct Row {
        std::string bytes;
        std::u16string text;
    };
    // What either reader gives.
    const Row common[] = {
        {"plain", u"plain"},
        {"a\r\nb", u"a\nb"},
        {"\r\n\r\n", u"\n\n"},
        {"\xEF\xBB\xBFhi", u"hi"},  // the UTF-8 mark is dropped
        {"\xEF\xBB\xBF", u""},
        {"x\xEF\xBB\xBFy", u"x\uFEFFy"},                       // only at the start is it a mark
        {std::string("\xFF\xFEh\0i\0\r\0\n\0", 10), u"hi\n"},  // the UTF-16LE mark switches decoding
        {std::string("\xFF\xFE=\xD8\x00\xDE", 6), u"\U0001F600"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},  // four bytes: a surrogate pair
        {"\x80", u"\uFFFD"},                    // a stray continuation byte
        {"\xFF", u"\uFFFD"},
        {"", u""},
    };
    // Our reader over the file calls: every CR is a line end, and each byte
    // that is not UTF-8 is one U+FFFD.
    const Row ownReader[] = {
        {"a\rb", u"a\nb"},
        {"a\r\r\nb\n\r", u"a\n\nb\n\n"},
        {"a\x1A"
         "b",
         u"a\x1A"
         "b"},
        {std::string("\xFF\xFEh\0i", 5), u"h\uFFFD"},  // half a unit at the end
        {"\xC3", u"\uFFFD"},                           // truncated at the end
        {"\xC3"
         "A",
         u"\uFFFDA"},                                       // the byte that breaks a sequence is kept
        {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong: neither byte starts a sequence
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate is not UTF-8
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    // The runtime's text mode: only CR LF is a line end, and Ctrl-Z ends the
    // text. (How it decodes what is not UTF-8 is its own affair.)
    const Row runtimeReader[] = {
        {"a\rb", u"a\rb"},
        {"a\r\r\nb\n\r", u"a\r\nb\n\r"},
        {"a\x1A"
         "b",
         u"a"},
    };
    int n = 0;
    const auto check = [&](const Row& row) {
        const std::string name = "text" + std::to_string(n++);
        writeFile(dir.native(name), row.bytes);
        EXPECT_EQ(readWide(wide(name)), row.text) << hexBytes(row.bytes) << " gave " << hexUnits(readWide(wide(name)));
    };
    for (const Row& row : common) check(row);
    if (kortest::platformTraits().wideTextReadByRuntime)
        for (const Row& row : runtimeReader) check(row);
    else
        for (const Row& row : ownReader) check(row);
}

TEST_F(PlatformFiles, WideTextPieces) {
    writeFile(dir.native("lines"), "ab\r\ncd\n\xF0\x9F\x98\x80z");
    PlatformWFile* file = nullptr;
    ASSERT_EQ(platformWFOpenS(&file, wide("lines").c_str(), "r, ccs=UTF-8"), 0);
    KorWChar piece[8];
    struct Step {
        int32_t count;
        std::u16string expected;
    };
    const Step steps[] = {
        {8, u"ab\n"},  // a piece ends after its line feed
        {2, u"c"},     // at most count - 1 units
        {8, u"d\n"},
        {2, std::u16string{char16_t(0xD83D)}},  // a pair may be split between pieces
        {2, std::u16string{char16_t(0xDE00)}},
        {1, u""},  // room for the terminator only
        {8, u"z"},
    };
    for (const Step& step : steps) {
        ASSERT_NE(platformFGetWs(piece, step.count, file), nullptr) << hexUnits(step.expected);
        EXPECT_EQ(std::u16string(piece), step.expected);
    }
    EXPECT_EQ(platformFGetWs(piece, 8, file), nullptr);  // the end
    EXPECT_EQ(platformFGetWs(piece, 0, file), nullptr);
    EXPECT_EQ(platformFClose(file), 0);
}

// A NUL is a character like any other: the length counts it and the units
// after it, in either encoding and from either reader.
TEST_F(PlatformFiles, WideTextPiecesKeepANul) {
    const struct {
        std::string bytes;
        std::u16string pieces[2];
    } rows[] = {
        {std::string("a\0b\nc\0", 6), {std::u16string(u"a\0b\n", 4), std::u16string(u"c\0", 2)}},
        {std::string("\xFF\xFE"
                     "a\0\0\0b\0\n\0\0\0",
                     12),
         {std::u16string(u"a\0b\n", 4), std::u16string(u"\0", 1)}},
    };
    int n = 0;
    for (const auto& row : rows) {
        const std::string name = "nul" + std::to_string(n++);
        writeFile(dir.native(name), row.bytes);
        PlatformWFile* file = nullptr;
        ASSERT_EQ(platformWFOpenS(&file, wide(name).c_str(), "r, ccs=UTF-8"), 0);
        KorWChar piece[8];
        for (const std::u16string& expected : row.pieces) {
            int32_t length = -1;
            ASSERT_NE(platformFGetWs(piece, 8, file, &length), nullptr) << hexBytes(row.bytes);
            ASSERT_GE(length, 0);
            EXPECT_EQ(std::u16string(piece, static_cast<size_t>(length)), expected) << hexBytes(row.bytes);
        }
        int32_t length = -1;
        EXPECT_EQ(platformFGetWs(piece, 8, file, &length), nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(platformFClose(file), 0);
    }
}

int64_t oneByteRead(int fd, void* buffer, size_t count) {
    return platformSystemFileCalls().read(fd, buffer, count > 0 ? 1 : 0);
}

TEST_F(PlatformFiles, WideTextAcrossReadBoundaries) {
    if (kortest::platformTraits().wideTextReadByRuntime)
        GTEST_SKIP() << "the runtime's reader does not read through the file calls";
    // Every byte arrives in a read of its own, so every sequence, mark and
    // CR LF pair straddles a refill.
    writeFile(dir.native("slow"), std::string("\xEF\xBB\xBF"
                                              "a\r\n\xC3\xA9\r") +
                                      std::string(5000, 'x') + "\r\n\xF0\x9F\x98\x80");
    const std::u16string expected = u"a\n\u00E9\n" + std::u16string(5000, u'x') + u"\n\U0001F600";
    EXPECT_EQ(readWide(wide("slow")), expected);
    auto saved = platformFileCalls().read;
    platformFileCalls().read = oneByteRead;
    const std::u16string slow = readWide(wide("slow"));
    platformFileCalls().read = saved;
    EXPECT_EQ(slow, expected);
}

TEST_F(PlatformFiles, WideTextModes) {
    writeFile(dir.native("m"), "x");
    struct Row {
        const char* mode;
        int32_t result;
    };
    const Row rows[] = {
        {"r, ccs=UTF-8", 0},
        {"r,ccs=utf-8", 0},
        {"rt, ccs=UTF-8", 0},
        {"r", 0},
        {"w", EINVAL},  // reading only
        {"r+", EINVAL},
        {"rb", EINVAL},
        {"a, ccs=UTF-8", EINVAL},
        {"r, ccs=UTF-16LE", EINVAL},  // only UTF-8 is decoded from a file without a mark
        {"r, ccs=", EINVAL},
        {"", EINVAL},
    };
    for (const Row& row : rows) {
        PlatformWFile* file = reinterpret_cast<PlatformWFile*>(1);
        EXPECT_EQ(platformWFOpenS(&file, wide("m").c_str(), row.mode), row.result) << row.mode;
        if (row.result == 0) {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(platformFClose(file), 0);
        } else {
            EXPECT_EQ(file, nullptr) << row.mode;
        }
    }
    PlatformWFile* file = nullptr;
    EXPECT_EQ(platformWFOpenS(&file, wide("absent").c_str(), "r, ccs=UTF-8"), ENOENT);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(platformWFOpenS(nullptr, wide("m").c_str(), "r"), EINVAL);
    EXPECT_EQ(platformFClose(nullptr), -1);
}

}  // namespace
