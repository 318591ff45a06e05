// korhost's process folders: a folder is claimed by its process for as long
// as it lives, and only a folder whose claim nobody holds is removed as
// abandoned. The claim is held here by this process itself; a second look
// at it, as another korhost would take, sees it held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host_system.h"
#include "testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(PrivateFolders, OnlyAFolderWhoseClaimNobodyHoldsIsRemoved) {
    const std::string parent = kortest::makeScratchFolder("private-folders");
    ASSERT_FALSE(parent.empty());
    std::string reason;
    const std::string claimed = platformMakePrivateFolder(parent, &reason);
    ASSERT_FALSE(claimed.empty()) << reason;
    ASSERT_TRUE(platformClaimPrivateFolder(claimed));
    std::ofstream(fs::u8path(claimed + "/python_script_errors.log")) << "report\n";
    // Made by a korhost that never claimed it: nothing proves it abandoned.
    const std::string unclaimed = platformMakePrivateFolder(parent, &reason);
    ASSERT_FALSE(unclaimed.empty()) << reason;
    // Not a process folder's name, with a claim that nobody holds.
    fs::create_directory(fs::u8path(parent + "/korhost-notours"));
    std::ofstream(fs::u8path(parent + "/korhost-notours/.korhost-owner"));

    EXPECT_EQ(platformRemoveAbandonedFolders(parent), 0);
    EXPECT_TRUE(fs::exists(fs::u8path(claimed + "/python_script_errors.log")));

    // Its process gone (here: the claim let go), the folder goes whole.
    platformReleasePrivateFolderClaim();
    EXPECT_EQ(platformRemoveAbandonedFolders(parent), 1);
    EXPECT_FALSE(fs::exists(fs::u8path(claimed)));
    EXPECT_TRUE(fs::exists(fs::u8path(unclaimed)));
    EXPECT_TRUE(fs::exists(fs::u8path(parent + "/korhost-notours")));
    kortest::removeScratchFolder(parent);
}

}  // namespace
