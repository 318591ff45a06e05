// fileio_side.h - what each side of the platform layer gives the portable
// file core (fileio.cpp): how the Windows runtime's open flags and
// permissions map onto the system's, and how a native path is spelt. The
// system calls themselves are the side's call table (fileio.h).
#pragma once

#include <cstdint>

/// An open as the side's system call takes it.
struct PlatformNativeOpen {
    int flags = 0;
    int mode = 0;
    /// The file loses its name right after it is opened (a temporary file
    /// where the system has no flag for one).
    bool unlinkAfterOpen = false;
};

/// The side's flags for `flags` and `permission`, which the core has checked
/// (known flags only, an access mode other than 3).
PlatformNativeOpen platformNativeOpen(int32_t flags, int32_t permission);

/// Whether a native path spells the folder separator '/' (a '\' of the
/// Windows form becomes one) or keeps the Windows form.
bool platformNativePathUsesSlash();
