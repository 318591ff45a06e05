// library.h - loading a shared library and finding a function in it, for
// the reference host's plug-in loader, and finding a library the process
// has loaded already.
#pragma once

#include <string>

/// Loads the library at `path` (UTF-8) with its own symbols kept to itself;
/// null with a one-line reason in `*error` on failure. The host's loader
/// never unloads a library: objects it made may outlive every user.
void* platformLoadLibrary(const std::string& path, std::string* error);
/// Unloads a library from platformLoadLibrary, for callers that have
/// released everything it made; false with the reason in `*error`.
bool platformUnloadLibrary(void* library, std::string* error);
/// The library called `name` (a file name such as "msvcp140.dll", UTF-8)
/// when the process has it loaded already, else null; never loads it. No
/// reference is taken: the handle is good while the library stays loaded.
void* platformLoadedLibrary(const std::string& name);
/// The address of the exported function `name`, or null.
void* platformLibrarySymbol(void* library, const char* name);
/// The file name a plug-in called `stem` has on this platform ("stem.dll",
/// "stem.so").
std::string platformPluginFileName(const std::string& stem);
