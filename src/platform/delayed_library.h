// delayed_library.h - binding a library this module imports on first use
// (Windows' delay-load imports) to one chosen file, before the first call.
#pragma once

#include <string>

enum class PlatformDelayedBinding {
    /// This module does not import the library on first use: the loader
    /// bound it when the module was loaded (always on POSIX).
    kNotDelayed,
    /// Every import of the library is bound; its calls and data may be used.
    kBound,
    /// Another file of the same name is already in the process; nothing is
    /// bound, and nothing of the library may be used.
    kAnotherIsLoaded,
    /// No file of that name lies beside this module and none is loaded.
    kMissing,
    /// The file beside this module could not be loaded, or lacks an import.
    kFailed,
};

struct PlatformDelayedResult {
    PlatformDelayedBinding binding = PlatformDelayedBinding::kNotDelayed;
    /// kBound, kAnotherIsLoaded: the full path of the library bound or met
    /// (UTF-8, the system's form). kMissing, kFailed: the file looked for.
    std::string path;
    /// kFailed: why, in the system's words.
    std::string why;
};

/// Binds every delay-load import of the module that holds this code from the
/// library named `name` ("python27.dll"): to the file of that name beside
/// the module, loaded by its full path (never one found through the search
/// path: the program's folder, System32, PATH), or, when there is none
/// beside the module, to a library of that name already in the process.
/// When the file beside the module exists and another of the same name is
/// already loaded, the two are never mixed: nothing is bound. Data imports
/// are bound too (they cannot be bound on first use), so that nothing of the
/// library may be used before this succeeds. Binding once suffices: a later
/// call answers from the first, and the library stays loaded to the process's
/// end. Thread-safe.
PlatformDelayedResult platformBindDelayedLibrary(const char* name);
