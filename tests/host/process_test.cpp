// The user's folders as each side's rules give them: the XDG rules on
// POSIX, %LOCALAPPDATA% and GetTempPathW on Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/platform_traits.h"
#include "system/process.h"
#include "testing/scoped_environment.h"
#include "testing/scratch_folder.h"

namespace {

using kortest::ScopedEnv;

// Checks the functions that name the user's cache, config, session and temp folders against the
// environment variables they read. The cache and config tests are driven by tables of FolderRow:
// each row sets the folder variable and HOME through ScopedEnv, asks for the folder and compares,
// with an empty string standing for no folder. The platform traits pick the table and the variable
// names, so one source holds both sides' rules. The session and temp folder tests set one variable
// each and need no HOME.
struct FolderRow {
    const char* why;
    const char* variable;  // the side's cache folder variable, null: unset
    const char* home;      // $HOME, null: unset
    std::string folder;    // what the folder function gives
};

TEST(PlatformFolders, TheUserCacheFolderFollowsTheSidesRules) {
    const kortest::PlatformTraits& platform = kortest::platformTraits();
    // A relative value is treated as if unset, for the variable and for $HOME alike: "rel/x" with
    // home "/h" gives "/h/.cache", and home "rel" alone gives nothing.
    const std::vector<FolderRow> xdg = {
        {"an absolute variable", "/c/x", "/h", "/c/x"},
        {"a relative variable is ignored", "rel/x", "/h", "/h/.cache"},
        {"without the variable", nullptr, "/h", "/h/.cache"},
        {"a relative home is none", nullptr, "rel", ""},
        {"without a home", nullptr, nullptr, ""},
    };
    // $HOME is no fallback here: the rows that set it still expect an empty answer. An accepted
    // path comes back with backslashes and without its trailing separator. "C:local" is refused
    // because it is relative to the current folder of drive C.
    const std::vector<FolderRow> windows = {
        {"as the system sets it", "C:\\Users\\u\\AppData\\Local", nullptr, "C:\\Users\\u\\AppData\\Local"},
        {"written with '/'", "C:/Users/u/AppData/Local/", nullptr, "C:\\Users\\u\\AppData\\Local"},
        {"on a share", "\\\\server\\share\\local", nullptr, "\\\\server\\share\\local"},
        {"a relative path is none", "local\\app", "C:\\Users\\u", ""},
        {"a drive without a root is none", "C:local", nullptr, ""},
        {"without the variable", nullptr, "C:\\Users\\u", ""},
    };
    for (const FolderRow& row : platform.cacheFolderUnderHome ? xdg : windows) {
        ScopedEnv variable(platform.cacheFolderVariable, row.variable);
        ScopedEnv home("HOME", row.home);
        EXPECT_EQ(platformUserCacheFolder(), row.folder) << row.why;
    }
}

// The settings folder follows the same rules, with its own variable and
// ".config" in $HOME.
TEST(PlatformFolders, TheUserConfigFolderFollowsTheSidesRules) {
    const kortest::PlatformTraits& platform = kortest::platformTraits();
    const std::vector<FolderRow> xdg = {
        {"an absolute variable", "/c/x", "/h", "/c/x"},
        {"a relative variable is ignored", "rel/x", "/h", "/h/.config"},
        {"without the variable", nullptr, "/h", "/h/.config"},
        {"a relative home is none", nullptr, "rel", ""},
        {"without a home", nullptr, nullptr, ""},
    };
    const std::vector<FolderRow> windows = {
        {"as the system sets it", "C:\\Users\\u\\AppData\\Roaming", nullptr, "C:\\Users\\u\\AppData\\Roaming"},
        {"written with '/'", "C:/Users/u/AppData/Roaming/", nullptr, "C:\\Users\\u\\AppData\\Roaming"},
        {"a relative path is none", "roaming\\app", "C:\\Users\\u", ""},
        {"without the variable", nullptr, "C:\\Users\\u", ""},
    };
    // The cache folder's flag picks the table here too, as it tells the XDG side from the Windows
    // side.
    for (const FolderRow& row : platform.cacheFolderUnderHome ? xdg : windows) {
        ScopedEnv variable(platform.configFolderVariable, row.variable);
        ScopedEnv home("HOME", row.home);
        EXPECT_EQ(platformUserConfigFolder(), row.folder) << row.why;
    }
}

TEST(PlatformFolders, TheSessionFolderIsAnAbsoluteXdgRuntimeDirOnly) {
    const bool xdgRules = kortest::platformTraits().cacheFolderUnderHome;
    struct Row {
        const char* value;
        std::string folder;
    };
    // On Windows the variable (which Wine passes on from the Unix side) is
    // never looked at.
    const Row rows[] = {
        {"/run/user/1000", xdgRules ? "/run/user/1000" : ""},
        {"run/user", ""},
        {nullptr, ""},
    };
    for (const Row& row : rows) {
        ScopedEnv variable("XDG_RUNTIME_DIR", row.value);
        EXPECT_EQ(platformUserRuntimeFolder(), row.folder) << (row.value ? row.value : "unset");
    }
}

TEST(PlatformFolders, TheTempFolderIsTheOneTheVariableNames) {
    const std::string scratch = kortest::makeScratchFolder("platform-temp");
    ASSERT_FALSE(scratch.empty());
    {
        // The variable must hold the scratch folder only inside this block, because the checks
        // after it need the earlier value back.
        ScopedEnv variable(kortest::platformTraits().tempFolderVariable, scratch.c_str());
        EXPECT_EQ(platformTempFolder(), kortest::platformForm(scratch));
    }
    // With the variable restored the answer must change, which shows that the folder is looked up
    // at each call and not kept from the first.
    EXPECT_NE(platformTempFolder(), kortest::platformForm(scratch));
    EXPECT_FALSE(platformTempFolder().empty());
    kortest::removeScratchFolder(scratch);
}

}  // namespace
