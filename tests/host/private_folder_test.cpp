// A program's process folders: a folder is claimed by its process for as
// long as it lives, and only a folder whose claim nobody holds is removed as
// abandoned. The claim is held here by this process itself; a second look
// at it, as another process of the program would take, sees it held. The
// names are the caller's: a folder of another program's names is never
// touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system/host_system.h"
#include "testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const PlatformPrivateFolderNames kProbe = {"probe-", ".probe-owner", "probe-output.txt"};
const PlatformPrivateFolderNames kOther = {"other-", ".other-owner", "other-output.txt"};

TEST(PrivateFolders, OnlyAFolderWhoseClaimNobodyHoldsIsRemoved) {
    const std::string parent = kortest::makeScratchFolder("private-folders");
    ASSERT_FALSE(parent.empty());
    std::string reason;
    const std::string claimed = platformMakePrivateFolder(parent, kProbe, &reason);
    ASSERT_FALSE(claimed.empty()) << reason;
    EXPECT_EQ(fs::u8path(claimed).filename().u8string().rfind("probe-", 0), 0u) << claimed;
    EXPECT_EQ(fs::u8path(claimed).filename().u8string().size(), 12u) << claimed;
    ASSERT_TRUE(platformClaimPrivateFolder(claimed, kProbe));
    EXPECT_TRUE(fs::exists(fs::u8path(claimed + "/.probe-owner")));
    std::ofstream(fs::u8path(claimed + "/probe-output.txt")) << "report\n";
    // Made by a process that never claimed it: nothing proves it abandoned.
    const std::string unclaimed = platformMakePrivateFolder(parent, kProbe, &reason);
    ASSERT_FALSE(unclaimed.empty()) << reason;
    // Not a process folder's name, with a claim that nobody holds.
    fs::create_directory(fs::u8path(parent + "/probe-notours"));
    std::ofstream(fs::u8path(parent + "/probe-notours/.probe-owner"));
    // Another program's folder, abandoned by its names, but not of ours
    // even though it holds our mark too.
    const std::string others = platformMakePrivateFolder(parent, kOther, &reason);
    ASSERT_FALSE(others.empty()) << reason;
    std::ofstream(fs::u8path(others + "/.other-owner"));
    std::ofstream(fs::u8path(others + "/.probe-owner"));

    EXPECT_EQ(platformRemoveAbandonedFolders(parent, kProbe), 0);
    EXPECT_TRUE(fs::exists(fs::u8path(claimed + "/probe-output.txt")));

    // Its process gone (here: the claim let go), the folder goes whole.
    platformReleasePrivateFolderClaim();
    EXPECT_EQ(platformRemoveAbandonedFolders(parent, kProbe), 1);
    EXPECT_FALSE(fs::exists(fs::u8path(claimed)));
    EXPECT_TRUE(fs::exists(fs::u8path(unclaimed)));
    EXPECT_TRUE(fs::exists(fs::u8path(parent + "/probe-notours")));
    EXPECT_TRUE(fs::exists(fs::u8path(others)));

    // Under its own names the other program's abandoned folder goes.
    EXPECT_EQ(platformRemoveAbandonedFolders(parent, kOther), 1);
    EXPECT_FALSE(fs::exists(fs::u8path(others)));
    kortest::removeScratchFolder(parent);
}

// What a process ended by a closed output removes at once: the registered
// folder's output file and the folder; a folder holding anything else stays.
TEST(PrivateFolders, TheRegisteredFolderGoesWithItsOutputFileOnly) {
    const std::string parent = kortest::makeScratchFolder("registered-folder");
    ASSERT_FALSE(parent.empty());
    std::string reason;
    const std::string emptied = platformMakePrivateFolder(parent, kProbe, &reason);
    ASSERT_FALSE(emptied.empty()) << reason;
    std::ofstream(fs::u8path(emptied + "/probe-output.txt")) << "report\n";
    platformRegisterFolderToRemove(emptied, kProbe);
    platformRemoveRegisteredFolderNow();
    EXPECT_FALSE(fs::exists(fs::u8path(emptied)));

    const std::string kept = platformMakePrivateFolder(parent, kProbe, &reason);
    ASSERT_FALSE(kept.empty()) << reason;
    std::ofstream(fs::u8path(kept + "/probe-output.txt")) << "report\n";
    std::ofstream(fs::u8path(kept + "/notes.txt")) << "mine\n";
    platformRegisterFolderToRemove(kept, kProbe);
    platformRemoveRegisteredFolderNow();
    EXPECT_FALSE(fs::exists(fs::u8path(kept + "/probe-output.txt")));
    EXPECT_TRUE(fs::exists(fs::u8path(kept + "/notes.txt")));

    // Forgotten, nothing is removed.
    std::ofstream(fs::u8path(kept + "/probe-output.txt")) << "again\n";
    platformRegisterFolderToRemove("", kProbe);
    platformRemoveRegisteredFolderNow();
    EXPECT_TRUE(fs::exists(fs::u8path(kept + "/probe-output.txt")));
    kortest::removeScratchFolder(parent);
}

}  // namespace
