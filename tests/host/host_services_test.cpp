// The reference host's services for the text layer: string support,
// directories and the translator service, as objects of the object model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dir_service.h"
#include "korhost.h"
#include "testing/platform_traits.h"
#include "system/process.h"
#include "kor/korptr.h"
#include "strsupport_service.h"
#include "testing/scoped_environment.h"
#include "testing/scratch_folder.h"
#include "testing/text_support.h"
#include "translator_service.h"

namespace {

using kortest::hexBytes;
using kortest::hexUnits;
using kortest::ScopedEnv;
using kortest::TempFolder;
using kortest::unitsOf;

// Calls the host's string support, directory and translator services directly on their own
// objects, with no provider lookup in between. The fixture fetches the HostApplication instance
// before each test; each test then builds the service objects it needs, on the stack or held by an
// IPtr, so settings made on one object stay in that test. Conversions, folder keys and interface
// names are checked by tables of rows, each naming its row on failure. The folder tests also
// depend on the process environment and on hostProcessFolder().
class HostTextServices : public ::testing::Test {
protected:
    void SetUp() override { HostApplication::instance(); }
};

TEST_F(HostTextServices, ToMultiByteIsUtf8WithPairsCombined) {
    struct Row {
        std::u16string units;
        std::string bytes;
    };
    // U+1F600 is stored as the units D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
    // as four bytes. A surrogate without its partner becomes U+FFFD (EF BF BD), and the unit after
    // it is kept, as the x shows.
    const Row rows[] = {
        {u"plain", "plain"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::u16string{char16_t(0xD83D), u'x'}, "\xEF\xBF\xBDx"},  // a lone high surrogate
        {std::u16string{char16_t(0xDE00)}, "\xEF\xBF\xBD"},         // a lone low surrogate
    };
    HostStrSupport support;
    for (const Row& row : rows) {
        KorCString narrow = support.toMultiByte(row.units.c_str());
        EXPECT_EQ(std::string(narrow.c_str()), row.bytes) << hexUnits(row.units);
        EXPECT_GT(narrow.capacity(), 0);  // released through the ordinary path
    }
    // Null and empty input both give a string whose text() is null, so a caller of text() has to
    // expect null even for valid input.
    EXPECT_EQ(support.toMultiByte(nullptr).text(), nullptr);
    EXPECT_EQ(support.toMultiByte(u"").text(), nullptr);
    // 65001 is the Windows identifier of UTF-8, in line with the conversions above.
    EXPECT_EQ(support.codePage(), 65001);
}

TEST_F(HostTextServices, ToWideCharDecodesUtf8) {
    struct Row {
        const char* bytes;
        std::u16string units;
    };
    // The literal after a\xFF is split because a hex escape takes in every hex digit that follows,
    // and b is one. The cut-off sequence E2 82 gives a single U+FFFD for both bytes, not one for
    // each.
    const Row rows[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD"},  // truncated by the terminator
        {"", u""},
    };
    HostStrSupport support;
    for (const Row& row : rows) {
        KorWChar out[16] = {};
        const int32_t n = support.toWideChar(row.bytes, out, 16);
        EXPECT_EQ(std::u16string(out, static_cast<size_t>(n)), row.units) << hexBytes(row.bytes);
        // With no buffer and size 0 the call only measures. The count is in 16-bit units without
        // the terminator: 2 for U+1F600, 0 for the empty string.
        EXPECT_EQ(support.toWideChar(row.bytes, nullptr, 0), n);
    }
    KorWChar two[2];
    // The letter a takes one of the two units, and the pair needs two more, so conversion stops at
    // 1 rather than leave half a pair.
    EXPECT_EQ(support.toWideChar("a\xF0\x9F\x98\x80", two, 2), 1);  // the pair does not fit
}

TEST_F(HostTextServices, CaseAndClassification) {
    HostStrSupport support;
    std::u16string text = u"Run.PY \u00C9\u0410\u4E2D1";
    // The text is changed in its own buffer, so every mapping must keep the length. U+4E2D has no
    // case and passes through both calls unchanged.
    support.toLowerInPlace(text.data());
    EXPECT_EQ(text, u"run.py \u00E9\u0430\u4E2D1");
    support.toUpperInPlace(text.data());
    EXPECT_EQ(text, u"RUN.PY \u00C9\u0410\u4E2D1");
    EXPECT_TRUE(support.isAlpha(u'\u00E9'));
    EXPECT_FALSE(support.isAlpha(u'1'));
    EXPECT_TRUE(support.isDigit(u'7'));
    EXPECT_EQ(support.compare(u"abc", u"abd"), -1);
    EXPECT_EQ(support.compare(u"abc", u"abc"), 0);
    // The first differing unit decides, not the length: b sorts after abc although it is shorter.
    EXPECT_EQ(support.compare(u"b", u"abc"), 1);
    EXPECT_EQ(support.compareNoCase(u"\u00C9T\u00C9", u"\u00E9t\u00E9"), 0);
    // Case has to be folded before ordering: by plain unit values a (0x61) would come after B
    // (0x42) and the result would be 1.
    EXPECT_EQ(support.compareNoCase(u"a", u"B"), -1);
}

TEST_F(HostTextServices, DirectoriesByKey) {
    TempFolder tmp;
    ASSERT_TRUE(tmp.ok());
    const kortest::PlatformTraits& platform = kortest::platformTraits();
    // These overrides come before any folder is asked for, because the expected paths below are
    // built from the same scratch folder. Being declared after tmp, they are also destroyed before
    // it.
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv cache(platform.cacheFolderVariable, tmp.native("cache").c_str());
    ScopedEnv temp(platform.tempFolderVariable, tmp.native("temp").c_str());
    HostDirService dirs("/opt/kor host/bin");

    // A folder given is answered as given; the ones found are written the
    // platform's own way.
    using kortest::platformForm;
    struct Row {
        const char* key;
        std::string folder;
    };
    const Row rows[] = {
        {"exe", "/opt/kor host/bin"},
        {"temp", platformForm(tmp.native("temp"))},
        {"unknown", ""},
    };
    // A key the service does not know is answered with an empty string, not with an error.
    for (const Row& row : rows) {
        const KorWString& answer = dirs.getDirectory(KorCString(KorCString::Borrow, row.key));
        EXPECT_EQ(std::string(answer.utf8()), row.folder) << row.key;
    }
    // Without a folder of its own, "macros" is the process's private folder
    // in the user's cache folder.
    const std::string macros = dirs.getDirectory(KorCString(KorCString::Borrow, "macros")).utf8();
    // Searching with rfind from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the folder name open.
    EXPECT_EQ(macros.rfind(platformForm(tmp.native("cache") + "/korhost/korhost-"), 0), 0u) << macros;
    EXPECT_EQ(macros, hostProcessFolder());
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::is_directory(fs::u8path(macros))) << macros;
    if (platform.ownerOnlyPermissions) {
        // Masking with perms::all drops the set-id and sticky bits; what remains must be exactly
        // 0700.
        EXPECT_EQ(fs::status(macros).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // The log folder, for the plug-in's memory report, lasts: it is made in
    // the user's cache folder.
    const std::string logs = dirs.folderFor("logs");
    EXPECT_EQ(logs, platformForm(tmp.native("cache") + "/korhost/logs"));
    EXPECT_TRUE(fs::is_directory(fs::u8path(logs))) << logs;
}

TEST_F(HostTextServices, MacrosFolderPrecedence) {
    TempFolder tmp;
    ASSERT_TRUE(tmp.ok());
    HostDirService dirs;
    const KorCString key(KorCString::Borrow, "macros");
    const std::string given = tmp.native("given \xC3\xA9");

    EXPECT_EQ(std::string(dirs.getDirectory(key).utf8()), hostProcessFolder());
    dirs.setMacrosFolder(given);  // korhost --macros wins
    EXPECT_EQ(std::string(dirs.getDirectory(key).utf8()), given);
    // The folder must exist once it has been answered, and its accented name must survive the trip
    // through UTF-8.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(given)));
    // An empty name removes the override, and the answer falls back to the process folder.
    dirs.setMacrosFolder("");
    EXPECT_EQ(std::string(dirs.getDirectory(key).utf8()), hostProcessFolder());
}

TEST_F(HostTextServices, ExeFolderDefaultsToTheRunningExecutable) {
    HostDirService dirs;
    const std::string exe = dirs.getDirectory(KorCString(KorCString::Borrow, "exe")).utf8();
    ASSERT_FALSE(exe.empty());
    // canonical() resolves links and dots, so two spellings of one folder compare equal. It throws
    // for a path that does not exist, hence the check for an empty answer first.
    EXPECT_EQ(std::filesystem::canonical(exe), std::filesystem::canonical(KOR_BIN_DIR));  // where this test runs from
}

TEST_F(HostTextServices, TranslatorService) {
    auto* service = new HostTranslatorService("[t] ");
    IPtr<IKorTranslatorService> hold(service);
    const KorID someone(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    IKorTranslator* t = service->translatorFor(someone);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(service->lastComponentID() == someone);
    EXPECT_EQ(t, service->defaultTranslator());
    EXPECT_TRUE(t->isActive());
    // %1 is replaced by x, giving "m x", and the service's prefix goes in front.
    EXPECT_EQ(unitsOf(t->translateN("m %1", KorWString("x"))), u"[t] m x");
    service->setAnswersNone(true);
    EXPECT_EQ(service->translatorFor(someone), nullptr);
    // The request answered with null counts as well, while defaultTranslator() does not: two calls
    // to translatorFor, two requests.
    EXPECT_EQ(service->translatorRequests(), 2);
}

TEST_F(HostTextServices, ObjectNames) {
    auto* support = new HostStrSupport();
    auto* dirs = new HostDirService("/x");
    auto* translators = new HostTranslatorService();
    IPtr<IKorUnknown> holdSupport(static_cast<IKorStrSupport*>(support));
    IPtr<IKorUnknown> holdDirs(static_cast<IKorDirService*>(dirs));
    IPtr<IKorUnknown> holdTranslators(static_cast<IKorTranslatorService*>(translators));
    struct Row {
        IKorUnknown* object;
        const char* name;
        // Kept as void* because addresses are compared: each base of an object may lie at its own
        // offset, so the cast to the named type has to come before the conversion to void*.
        void* expected;
    };
    const Row rows[] = {
        {support, "KorKitStrSupport", static_cast<KorKitStrSupport*>(support)},
        {support, "IKorUnknown", static_cast<IKorUnknown*>(support)},
        {support, "IKorStrSupport", static_cast<IKorStrSupport*>(support)},
        {support, "IKorDirService", nullptr},
        {dirs, "HostDirService", dirs},
        {dirs, "IKorUnknown", static_cast<IKorUnknown*>(dirs)},
        {dirs, "IKorDirService", static_cast<IKorDirService*>(dirs)},
        {dirs, "IKorStrSupport", nullptr},
        {translators, "HostTranslatorService", translators},
        {translators, "IKorUnknown", static_cast<IKorUnknown*>(translators)},
        {translators, "IKorTranslatorService", static_cast<IKorTranslatorService*>(translators)},
        {translators, "IKorTranslator", nullptr},
        {translators->translator(), "HostPrefixTranslator", translators->translator()},
        {translators->translator(), "IKorTranslator", static_cast<IKorTranslator*>(translators->translator())},
    };
    for (const Row& row : rows) {
        // Starting from a non-null value shows that an unknown name sets the output to null
        // instead of leaving it untouched.
        void* out = reinterpret_cast<void*>(1);
        row.object->queryInterface(row.name, &out);
        EXPECT_EQ(out, row.expected) << row.object->className() << " / " << row.name;
    }
}

}  // namespace
