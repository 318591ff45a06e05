// dir_service.cpp - the host's folders.
#include "dir_service.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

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
/// ~/.cache; without a home folder, under the temp folder.
std::string cacheFolder() {
    const std::string xdg = environment("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = environment("HOME");
    if (!home.empty()) return home + "/.cache";
    return tempFolder() + "/.cache";
}

std::string runningExecutableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

}  // namespace

HostDirService::HostDirService(const std::string& exeFolder)
    : exeFolder_(exeFolder.empty() ? runningExecutableFolder() : exeFolder) {}

std::string HostDirService::folderFor(const std::string& key) const {
    if (key == "exe") return exeFolder_;
    if (key == "temp") return tempFolder();
    if (key == "logs") {
        // Asked for by the host itself, for the plug-in's memory report,
        // which cannot make a folder; so it is made here.
        const std::string logs = cacheFolder() + "/korhost/logs";
        std::error_code ignored;
        std::filesystem::create_directories(logs, ignored);
        return logs;
    }
    if (key != "macros") return "";
    if (!macrosFolder_.empty()) return macrosFolder_;
    const std::string fromEnvironment = environment("KORHOST_MACROS");
    if (!fromEnvironment.empty()) return fromEnvironment;
    return cacheFolder() + "/korhost/macros";
}

const KorWString& HostDirService::getDirectory(const KorCString& key) {
    const std::string name = key.c_str();
    KorWString* answer = name == "exe"      ? &exe_
                         : name == "macros" ? &macros_
                         : name == "temp"   ? &temp_
                                            : nullptr;
    if (!answer) return unknown_;
    const std::string folder = folderFor(name);
    if (name == "macros") {
        // The plug-in writes its error log there at once; a failure to create
        // it shows up when that file cannot be opened.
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
