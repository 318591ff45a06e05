// Paths: normalising, joining, the drive-root fix, extensions, and the
// directory service looked up once.
#include <gtest/gtest.h>

#include <string>

#include "kor/kit/korkitservices.h"
#include "kor/korpath.h"
#include "testing/test_services.h"
#include "testing/text_support.h"

namespace {

using kortest::hexUnits;
using kortest::ScopedService;
using kortest::unitsOf;
using kortest::wstr;

// A directory service that knows the executable's folder alone.
KorKitDirService* exeFolderService(const char* folder) {
    auto* service = new KorKitDirService();
    service->set("exe", folder);
    return service;
}

class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        kortest::TestServices::instance();
        korReleasePathStatics();
    }
    void TearDown() override { korReleasePathStatics(); }
    kortest::TestProvider& provider() { return kortest::TestServices::instance().provider(); }
};

TEST_F(Paths, Normalize) {
    struct Row {
        std::u16string path;
        std::u16string expected;
    };
    const Row rows[] = {
        {u"D:/dir/sub/", u"D:\\dir\\sub"},
        {u"//c/dir", u"c:\\dir"},
        {u"//c/", u"c:"},                           // the root's backslash goes with the trailing ones
        {u"//server/share", u"\\\\server\\share"},  // unit 3 is no '/': not a drive
        {u"//1/x", u"1:\\x"},                       // any unit stands for the drive
        {u"D:\\", u"D:"},
        {u"\\", u"\\"},  // a lone separator stays
        {u"/", u"\\"},
        {u"a//", u"a"},
        {u"\\tmp\\x\\\\", u"\\tmp\\x"},
        {u"/tmp/k\u00E9/x", u"\\tmp\\k\u00E9\\x"},
        {u"//", u"\\"},
        {u"///", u"\\"},
        {u"////", u"\\:"},  // a drive form whose drive unit is itself a '/'
        {u"", u""},
        {u"plain", u"plain"},
    };
    for (const Row& row : rows) {
        KorWString p = wstr(row.path);
        normalizePath(p);
        EXPECT_EQ(unitsOf(p), row.expected) << hexUnits(row.path) << " gave " << hexUnits(unitsOf(p));
        EXPECT_EQ(unitsOf(normalizedPath(wstr(row.path))), row.expected);
    }
}

TEST_F(Paths, NormalizeLeavesABorrowedLiteralAlone) {
    static const KorWChar literal[] = u"D:/x/";
    KorWString p(KorWString::Borrow, literal);
    normalizePath(p);
    EXPECT_EQ(unitsOf(p), u"D:\\x");
    EXPECT_EQ(std::u16string(literal), u"D:/x/");
    const KorWString source(KorWString::Borrow, literal);
    EXPECT_EQ(unitsOf(normalizedPath(source)), u"D:\\x");
    EXPECT_EQ(source.rawWide(), literal);
    KorWString none;
    normalizePath(none);
    EXPECT_EQ(none.rawWide(), nullptr);
}

TEST_F(Paths, Join) {
    struct Row {
        std::u16string path;
        const char* name;
        std::u16string expected;
    };
    const Row rows[] = {
        {u"D:\\logs", "memory.log", u"D:\\logs\\memory.log"},
        {u"D:\\logs\\", "memory.log", u"D:\\logs\\memory.log"},
        {u"", "a.log", u"a.log"},
        {u"", "dir/a.log", u"dir\\a.log"},  // the result is normalised
        {u"D:/", "a", u"D:\\\\a"},          // a '/' at the end still gets its '\'
        {u"\\tmp", "sub/", u"\\tmp\\sub"},
        {u"C:", "x", u"C:\\x"},
        {u"a", "", u"a"},  // the added '\' is trailing, so it goes again
        {u"\\", "x", u"\\x"},
        {u"\\tmp", "caf\xE9", u"\\tmp\\caf\u00E9"},  // 8-bit names are widened byte by byte
    };
    for (const Row& row : rows) {
        KorWString wide = wstr(row.path);
        joinPath(wide, KorWString(row.name));
        EXPECT_EQ(unitsOf(wide), row.expected) << hexUnits(row.path) << " + " << row.name;
        KorWString narrow = wstr(row.path);
        joinPath(narrow, row.name);
        EXPECT_EQ(unitsOf(narrow), row.expected) << hexUnits(row.path) << " + " << row.name;
    }
}

TEST_F(Paths, RootFix) {
    struct Row {
        std::u16string path;
        std::u16string expected;
    };
    const Row rows[] = {
        {u"D:", u"D:\\"}, {u"D:\\dir", u"D:\\dir"},
        {u"DE", u"DE"},  // two units, but the second is no ':'
        {u"D:x", u"D:x"}, {u":", u":"},
        {u"", u""},
    };
    for (const Row& row : rows) EXPECT_EQ(unitsOf(rootFix(wstr(row.path))), row.expected) << hexUnits(row.path);
}

TEST_F(Paths, ExtensionOf) {
    struct Row {
        std::u16string path;
        std::u16string expected;
    };
    const Row rows[] = {
        {u"D:\\scripts\\run.py", u"py"},
        {u"D:\\dir.d\\file", u""},  // the last dot is in a directory name
        {u"file.", u""},            // a name ending in a dot
        {u".bashrc", u"bashrc"},
        {u"archive.tar.gz", u"gz"},
        {u"D:\\x.PY", u"PY"},  // no lowering here
        {u"a/b.c/d", u"c/d"},  // forward slashes are not looked at
        {u"noext", u""},
        {u"", u""},
    };
    for (const Row& row : rows) EXPECT_EQ(unitsOf(extensionOf(wstr(row.path))), row.expected) << hexUnits(row.path);
}

TEST_F(Paths, DirectoryServiceMissingAtFirstCallStaysMissing) {
    ASSERT_FALSE(provider().offers("IKorDirService"));
    const int before = provider().getServiceCalls("IKorDirService");
    const KorWString& first = directoryFor("macros");
    EXPECT_TRUE(first.isEmpty());
    ScopedService offered("IKorDirService", exeFolderService("/opt/korhost"));
    const KorWString& later = directoryFor("exe");
    EXPECT_EQ(&later, &first);  // the same empty path, even with the service there now
    EXPECT_TRUE(later.isEmpty());
    EXPECT_EQ(provider().getServiceCalls("IKorDirService"), before + 1);
    korReleasePathStatics();
}

TEST_F(Paths, DirectoryServiceIsLookedUpOnce) {
    ScopedService offered("IKorDirService", exeFolderService("/opt/korhost"));
    const int before = provider().getServiceCalls("IKorDirService");
    EXPECT_EQ(unitsOf(directoryFor("exe")), u"/opt/korhost");
    EXPECT_TRUE(directoryFor("unknown key").isEmpty());
    EXPECT_EQ(unitsOf(normalizedPath(directoryFor("exe"))), u"\\opt\\korhost");
    EXPECT_EQ(provider().getServiceCalls("IKorDirService"), before + 1);
    korReleasePathStatics();
}

TEST_F(Paths, EmptyDirectoryJoinsToTheBareName) {
    KorWString log = directoryFor("macros");
    joinPath(log, "python_script_errors.log");
    EXPECT_EQ(unitsOf(log), u"python_script_errors.log");
}

}  // namespace
