// library_pin.h - the loaded library that holds an address: where its file
// lies, and keeping it loaded until the process ends.
#pragma once

#include <string>

/// Marks the loaded library that holds `address` so that unloading the
/// modules that use it never unloads it (Windows: GetModuleHandleEx with
/// GET_MODULE_HANDLE_EX_FLAG_PIN), and, where libraries are loaded with
/// their symbols kept to themselves (POSIX), makes its symbols visible to
/// the libraries loaded after it, as if the program had been linked with
/// it. False when no library holds `address` or it cannot be marked.
bool platformPinLibraryOf(const void* address);

/// The full path of the loaded library (or program) that holds `address`,
/// UTF-8 in the platform's form, symbolic links resolved where the platform
/// has them; "" when no loaded file holds it.
std::string platformLibraryPathOf(const void* address);

/// Whether the loaded library that holds `address` is the file `path`
/// (UTF-8; on Windows either separator), compared as the platform compares
/// file names (Windows: case aside; POSIX: symbolic links resolved). False
/// when either cannot be found.
bool platformLibraryOfIs(const void* address, const std::string& path);
