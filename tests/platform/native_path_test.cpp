// The narrow and wide forms of a path: whatever the folder names hold, the
// narrow form opens with the runtime's byte-string calls (on Windows those
// read the ANSI code page, which lacks most letters).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kor/platform/fileio.h"
#include "platform/native_path.h"
#include "testing/file_support.h"
#include "testing/wide_folder.h"

namespace {

using kortest::readFile;
using kortest::writeFile;

// What a byte-string fopen reads from `narrow`; "<not opened>" when it fails.
std::string readNarrow(const std::string& narrow) {
    FILE* file = std::fopen(narrow.c_str(), "rb");
    if (!file) return "<not opened>";
    std::string bytes;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

const char* const kNames[] = {
    "plain/file.txt",
    "caf\xC3\xA9/file.txt",                                                       // in the Western ANSI code page
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC/file.txt",  // Greek: not in it
    "\xE6\xBC\xA2\xE5\xAD\x97/\xE6\x96\x87.txt",                                  // CJK, the file's own name too
    "\xF0\x9F\x8C\x8D/file.txt",                                                  // beyond U+FFFF
    "it's \xCE\xB1\xCE\xB2/deeper/\xCE\xB3.txt",
};

class NativePathForms : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    kortest::WideScratchFolder dir{"kortest"};
};

TEST_F(NativePathForms, TheNarrowFormOpensAnExistingFileOfAnyName) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = std::filesystem::u8path(dir.native(name));
        std::filesystem::create_directories(file.parent_path());
        writeFile(dir.native(name), std::string("content of ") + name);
        bool exact = false;
        const std::string narrow = narrowNativePath(dir.path(name).c_str(), &exact);
        EXPECT_TRUE(exact);
        EXPECT_EQ(readNarrow(narrow), std::string("content of ") + name);
    }
}

// A file that does not exist has no short name: its own name must have a
// narrow form (see below).
TEST_F(NativePathForms, ANewFileInAFolderOfAnyNameIsCreatedUnderItsOwnName) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        if (!std::strstr(name, "/file.txt")) continue;
        const std::filesystem::path file = std::filesystem::u8path(dir.native(name));
        std::filesystem::create_directories(file.parent_path());
        bool exact = false;
        const std::string narrow = narrowNativePath(dir.path(name).c_str(), &exact);
        ASSERT_TRUE(exact);
        FILE* out = std::fopen(narrow.c_str(), "wb");
        ASSERT_NE(out, nullptr) << narrow;
        std::fputs("made narrow", out);
        std::fclose(out);
        EXPECT_EQ(readFile(dir.native(name)), "made narrow");
    }
}

TEST_F(NativePathForms, WhatNoNarrowFormReachesIsSaid) {
    // Neither the folder nor a short name of it exists yet; or the folder
    // exists, but not the file, whose name has no narrow form.
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::u8path(dir.native("\xE6\xBC\xA2"))));
    for (const char* name : {"\xCE\xB1\xCE\xB2-missing/file.txt", "\xE6\xBC\xA2/\xCE\xB1\xCE\xB2-missing.txt"}) {
        SCOPED_TRACE(name);
        const std::u16string missing = dir.path(name);
        bool exact = true;
        const std::string narrow = narrowNativePath(missing.c_str(), &exact);
        if (platformFileNamesAreWide()) {
            EXPECT_FALSE(exact);
            EXPECT_NE(narrow.find("?"
                                  "?-missing"),
                      std::string::npos)
                << narrow;
        } else {
            EXPECT_TRUE(exact);
            EXPECT_EQ(narrow, nativePath(missing.c_str()));
        }
    }
    bool exact = false;
    // An ASCII path is its native bytes on both sides, existing or not.
    const std::u16string plain = dir.path("no-such-folder/file.txt");
    EXPECT_EQ(narrowNativePath(plain.c_str(), &exact), nativePath(plain.c_str()));
    EXPECT_TRUE(exact);
    EXPECT_EQ(narrowNativePath(nullptr, &exact), "");
    EXPECT_TRUE(exact);
}

TEST(NativeWidePath, KeepsTheUnitsWithThePlatformsSeparators) {
    const std::u16string path = u"D:\\caf\u00E9\\\U0001F30D.py";
    const std::u16string wide = nativeWidePath(path.c_str());
    EXPECT_EQ(wide, platformFileNamesAreWide() ? path : u"D:/caf\u00E9/\U0001F30D.py");
    EXPECT_EQ(nativeWidePath(nullptr), u"");
}

}  // namespace
