// dir_service.cpp - the host's folders.
#include "dir_service.h"

#include <filesystem>
#include <system_error>

#include "platform/process.h"

namespace {

std::string runningExecutableFolder() {
    const std::string exe = platformExecutablePath();
    const size_t separator = exe.rfind(platformPathSeparator());
    return separator == std::string::npos ? std::string() : exe.substr(0, separator);
}

}  // namespace

HostDirService::HostDirService(const std::string& exeFolder)
    : exeFolder_(exeFolder.empty() ? runningExecutableFolder() : exeFolder) {}

std::string HostDirService::folderFor(const std::string& key) const {
    if (key == "exe") return exeFolder_;
    if (key == "temp") return platformTempFolder();
    if (key == "logs") {
        // Asked for by the host itself, for the plug-in's memory report,
        // which cannot make a folder; so it is made here.
        const char separator = platformPathSeparator();
        const std::string logs = platformUserCacheFolder() + separator + "korhost" + separator + "logs";
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::u8path(logs), ignored);
        return logs;
    }
    if (key != "macros") return "";
    if (!macrosFolder_.empty()) return macrosFolder_;
    const std::string fromEnvironment = platformEnvironment("KORHOST_MACROS");
    if (!fromEnvironment.empty()) return fromEnvironment;
    const char separator = platformPathSeparator();
    return platformUserCacheFolder() + separator + "korhost" + separator + "macros";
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
        std::filesystem::create_directories(std::filesystem::u8path(folder), ignored);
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
