// dir_service.cpp - the host's folders.
#include "dir_service.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "system/host_system.h"
#include "system/process.h"

namespace {

namespace fs = std::filesystem;

/// korhost's process folders: "korhost-" and six letters or digits, their
/// owner mark, and the plug-in's error file, removed with the folder when a
/// closed standard output ends korhost.
const PlatformPrivateFolderNames kProcessFolderNames = {"korhost-", ".korhost-owner", "python_script_errors.log"};

/// `folder`, then `name` in it.
std::string inFolder(const std::string& folder, const char* name) { return folder + platformPathSeparator() + name; }

/// The parents a process folder may be made in, best first: the user's
/// session folder, "korhost" in the user's cache folder, the temp folder. A
/// parent other users may write to is only used through
/// platformMakePrivateFolder, which makes a fresh folder of ours atomically.
std::vector<std::string> processFolderParents() {
    std::vector<std::string> parents;
    std::string ignored;
    const std::string runtime = platformUserRuntimeFolder();
    if (!runtime.empty() && platformIsOwnPrivateFolder(runtime, &ignored)) parents.push_back(runtime);
    const std::string cache = platformUserCacheFolder();
    if (!cache.empty()) {
        const std::string ours = inFolder(cache, "korhost");
        std::error_code error;
        if (fs::create_directories(fs::u8path(ours), error))
            fs::permissions(fs::u8path(ours), fs::perms::owner_all, error);
        if (platformIsOwnPrivateFolder(ours, &ignored)) parents.push_back(ours);
    }
    parents.push_back(platformTempFolder());
    return parents;
}

std::string gProcessFolder;

void removeProcessFolder() {
    if (gProcessFolder.empty()) return;
    platformRegisterFolderToRemove("", kProcessFolderNames);
    platformReleasePrivateFolderClaim();
    std::error_code ignored;
    fs::remove_all(fs::u8path(gProcessFolder), ignored);
}

std::string runningExecutableFolder() {
    const std::string exe = platformExecutablePath();
    return exe.empty() ? std::string() : fs::u8path(exe).parent_path().u8string();
}

}  // namespace

const std::string& hostProcessFolder(std::string* reason) {
    static std::string failure;
    if (!gProcessFolder.empty()) return gProcessFolder;
    std::string why;
    for (const std::string& parent : processFolderParents()) {
        // Folders of korhosts that ended without removing theirs (killed,
        // out of memory, os._exit) go first.
        platformRemoveAbandonedFolders(parent, kProcessFolderNames);
        gProcessFolder = platformMakePrivateFolder(parent, kProcessFolderNames, &why);
        if (!gProcessFolder.empty()) break;
    }
    if (gProcessFolder.empty()) {
        if (reason) *reason = why;
        return failure;
    }
    // The mark that tells later korhosts this folder's process lives; a
    // folder without one is never removed by them, so failing it costs
    // nothing but the clean-up.
    platformClaimPrivateFolder(gProcessFolder, kProcessFolderNames);
    platformRegisterFolderToRemove(gProcessFolder, kProcessFolderNames);
    std::atexit(removeProcessFolder);
    return gProcessFolder;
}

HostDirService::HostDirService(const std::string& exeFolder)
    : exeFolder_(exeFolder.empty() ? runningExecutableFolder() : exeFolder) {}

std::string HostDirService::folderFor(const std::string& key) const {
    if (key == "exe") return exeFolder_;
    if (key == "temp") return platformTempFolder();
    if (key == "startup") return startupFolder_;
    if (key == "logs") {
        // Asked for by the host itself, for the plug-in's memory report,
        // which cannot make a folder; so it is made here. Without a cache
        // folder there is no place of the user's that lasts; the process's
        // own folder is private at least, where a fixed name in the shared
        // temporary folder could be taken by another user first.
        const std::string cache = platformUserCacheFolder();
        if (cache.empty()) return hostProcessFolder();
        const std::string logs = inFolder(inFolder(cache, "korhost"), "logs");
        std::error_code ignored;
        fs::create_directories(fs::u8path(logs), ignored);
        return logs;
    }
    if (key == "pythonuser") {
        if (!pythonUserFolder_.empty()) return pythonUserFolder_;
        // Not the ~/.local/lib/python2.7 that every Python 2.7 of the user
        // shares: packages installed for korhost stay korhost's. Without a
        // data folder there is no user folder.
        const std::string data = platformUserDataFolder();
        return data.empty() ? "" : inFolder(inFolder(data, "korhost"), "python2.7");
    }
    if (key != "macros") return "";
    if (!macrosFolder_.empty()) return macrosFolder_;
    return hostProcessFolder();
}

const KorWString& HostDirService::getDirectory(const KorCString& key) {
    const std::string name = key.c_str();
    KorWString* answer = name == "exe"          ? &exe_
                         : name == "macros"     ? &macros_
                         : name == "temp"       ? &temp_
                         : name == "startup"    ? &startup_
                         : name == "pythonuser" ? &pythonUser_
                                                : nullptr;
    if (!answer) return unknown_;
    const std::string folder = folderFor(name);
    if (name == "macros" && !macrosFolder_.empty() && folder != macrosMade_) {
        // The plug-in writes its error file there; a failure to create the
        // folder shows up when that file cannot be opened. Made once: every
        // run asks for the folder, most write no file, and the plug-in
        // makes a folder that has gone since again.
        std::error_code ignored;
        fs::create_directories(fs::u8path(folder), ignored);
        if (fs::is_directory(fs::u8path(folder), ignored)) macrosMade_ = folder;
    }
    // Every run asks: the answer is decoded again only when it changed.
    std::string& said = answered_[answer == &exe_       ? 0
                                  : answer == &macros_  ? 1
                                  : answer == &temp_    ? 2
                                  : answer == &startup_ ? 3
                                                        : 4];
    if (said != folder) {
        *answer = KorWString::fromUtf8(folder.c_str());
        said = folder;
    }
    return *answer;
}

void HostDirService::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostDirService", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorDirService", static_cast<IKorDirService*>(this), KorListing::kInterface},
                   });
}
