// scratch_folder.h - a fresh folder under the platform's temp folder, for
// tests that need real files.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace kortest {

/// Creates "STEM-XXXXXXXX" (random hex digits) under the temp folder and
/// returns its path (UTF-8), or "" when no folder could be made.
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
        if (std::filesystem::create_directory(folder, error)) return folder.u8string();
    }
    return std::string();
}

/// Removes `folder` with everything in it; true when it is gone.
inline bool removeScratchFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::u8path(folder), error);
    return !error;
}

}  // namespace kortest
