// dir_service.cpp - the host's folders.
#include "dir_service.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/host_system.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string tempFolder() {
    const std::string temp = environment("TMPDIR");
    return temp.empty() ? "/tmp" : temp;
}

/// The XDG cache folder: $XDG_CACHE_HOME when it is an absolute path, else
/// ~/.cache; "" without a home folder.
std::string cacheFolder() {
    const std::string xdg = environment("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = environment("HOME");
    if (!home.empty() && home[0] == '/') return home + "/.cache";
    return "";
}

/// The parents a process folder may be made in, best first. A parent other
/// users may write to is only used through mkdtemp, which makes a fresh
/// folder of ours atomically.
std::vector<std::string> processFolderParents() {
    std::vector<std::string> parents;
    std::string ignored;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime[0] == '/' && platformIsOwnPrivateFolder(runtime, &ignored))
        parents.push_back(runtime);
    const std::string cache = cacheFolder();
    if (!cache.empty()) {
        const std::string ours = cache + "/korhost";
        std::error_code error;
        if (std::filesystem::create_directories(ours, error))
            std::filesystem::permissions(ours, std::filesystem::perms::owner_all, error);
        if (platformIsOwnPrivateFolder(ours, &ignored)) parents.push_back(ours);
    }
    parents.push_back(tempFolder());
    return parents;
}

std::string gProcessFolder;

void removeProcessFolder() {
    if (gProcessFolder.empty()) return;
    platformRegisterFolderToRemove("");
    std::error_code ignored;
    std::filesystem::remove_all(gProcessFolder, ignored);
}

std::string runningExecutableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

}  // namespace

const std::string& hostProcessFolder(std::string* reason) {
    static std::string failure;
    if (!gProcessFolder.empty()) return gProcessFolder;
    std::string why;
    for (const std::string& parent : processFolderParents()) {
        gProcessFolder = platformMakePrivateFolder(parent, &why);
        if (!gProcessFolder.empty()) break;
    }
    if (gProcessFolder.empty()) {
        if (reason) *reason = why;
        return failure;
    }
    platformRegisterFolderToRemove(gProcessFolder);
    std::atexit(removeProcessFolder);
    return gProcessFolder;
}

HostDirService::HostDirService(const std::string& exeFolder)
    : exeFolder_(exeFolder.empty() ? runningExecutableFolder() : exeFolder) {}

std::string HostDirService::folderFor(const std::string& key) const {
    if (key == "exe") return exeFolder_;
    if (key == "temp") return tempFolder();
    if (key == "logs") {
        // Asked for by the host itself, for the plug-in's memory report,
        // which cannot make a folder; so it is made here. Without a cache
        // folder there is no place of the user's that lasts; the process's
        // own folder is private at least, where a fixed name in the shared
        // temporary folder could be taken by another user first.
        const std::string cache = cacheFolder();
        if (cache.empty()) return hostProcessFolder();
        const std::string logs = cache + "/korhost/logs";
        std::error_code ignored;
        std::filesystem::create_directories(logs, ignored);
        return logs;
    }
    if (key != "macros") return "";
    if (!macrosFolder_.empty()) return macrosFolder_;
    return hostProcessFolder();
}

const KorWString& HostDirService::getDirectory(const KorCString& key) {
    const std::string name = key.c_str();
    KorWString* answer = name == "exe"      ? &exe_
                         : name == "macros" ? &macros_
                         : name == "temp"   ? &temp_
                                            : nullptr;
    if (!answer) return unknown_;
    const std::string folder = folderFor(name);
    if (name == "macros" && !macrosFolder_.empty()) {
        // The plug-in writes its error file there at once; a failure to
        // create the folder shows up when that file cannot be opened.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    *answer = KorWString::fromUtf8(folder.c_str());
    return *answer;
}

void HostDirService::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out, {
        {"HostDirService", this, KorListing::kClass},
        {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
        {"IKorDirService", static_cast<IKorDirService*>(this), KorListing::kInterface},
    });
}
