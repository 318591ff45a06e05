// scratch_folder.h - a fresh folder under the platform's temp folder, for
// tests that need real files.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "kor/platform/capabilities.h"

namespace kortest {

/// Creates "STEM-XXXXXXXX" (random hex digits) under the temp folder and
/// returns its path (UTF-8, with '/' between the names on every platform,
/// so that tests may join names with '/' and put the path in Python source
/// as it is), or "" when no folder could be made.
inline std::string makeScratchFolder(const std::string& stem) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return std::string();
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(pick()));
        const std::filesystem::path folder = base / (stem + suffix);
        if (std::filesystem::create_directory(folder, error)) return folder.generic_u8string();
    }
    return std::string();
}

/// Removes `folder` with everything in it; true when it is gone.
inline bool removeScratchFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::u8path(folder), error);
    return !error;
}

/// `path` as the platform writes it where paths leave the system in their
/// own form: with '\\' for '/' where the native form is the Windows form.
inline std::string platformForm(std::string path) {
    if (platformCapabilities().nativePathIsIdentity)
        for (char& c : path)
            if (c == '/') c = '\\';
    return path;
}

/// `text` as Python's repr shows it: quoted, with its backslashes doubled
/// (enough for paths without quotes or control characters).
inline std::string reprOf(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace kortest
