// platform_traits.h - what sets the two sides of the platform apart for the
// tests' expectations alone (the product never asks): folders and their
// variables, file names and permissions, exit codes, the embedded runtime's
// ways on each side, what the system's shell and libraries offer.
#pragma once

namespace kortest {

struct PlatformTraits {
    /// Wide text files are read by the runtime library (which keeps a lone
    /// CR, drops an incomplete last character and ends the text at Ctrl-Z),
    /// not by our reader over the file calls.
    bool wideTextReadByRuntime;
    /// The environment variables that name the temp folder and the user's
    /// folder for cached files.
    const char* tempFolderVariable;
    const char* cacheFolderVariable;
    /// The variable that names the user's settings folder (".config" in
    /// $HOME without it, where the cache folder is under $HOME too).
    const char* configFolderVariable;
    /// Without that variable (or with a relative path in it) the cache
    /// folder is ".cache" in $HOME, as the XDG rules say.
    bool cacheFolderUnderHome;
    /// The permission bits of a created file are the owner's alone (Windows
    /// has one read-only attribute for everybody).
    bool ownerOnlyPermissions;
    /// A parent sees only the low 8 bits of a process's exit code (exit(-1)
    /// shows as 255; Windows passes all 32 bits on).
    bool exitStatusIs8Bits;
    /// File names may hold '"' (Windows refuses it, with <, >, |, ? and *).
    bool quotesInFileNames;
    /// Programs may make symbolic links (Windows wants a privilege for it).
    bool symbolicLinks;
    /// The byte-string paths the embedded Python is given (sys.path entries,
    /// AppPath, __file__) are the UTF-8 of the path as the host named it. On
    /// Windows CPython 2.7 opens byte strings in the ANSI code page, so they
    /// are the ANSI form or the short (8.3) name there (narrowNativePath),
    /// and its file names in unicode are the exact ones.
    bool pythonByteFileNamesAreUtf8;
    /// A Python int is a C long of 64 bits. On Windows a long has 32, so an
    /// integer beyond the 32-bit range is a Python long there, and no int
    /// (nor an int subclass) holds one.
    bool pythonIntHolds64Bits;
    /// /bin/sh can start a program under an address-space limit (ulimit -v).
    bool shellLimitsAddressSpace;
    /// A shared library every such system has, which is no plug-in.
    const char* systemLibrary;
    /// A thread blocked in select() returns early when woken. Winsock has
    /// no way to cancel another thread's blocking call.
    bool selectEndsOnWake;
    /// platformResetPeakResident can start a new peak (Linux); Windows keeps
    /// one peak working set for the life of the process.
    bool peakResidentResets;
    /// A C++ exception thrown by a host's command reaches the plug-in's
    /// frames (Linux: one ABI for both). On Windows modules meet in the host
    /// compiler's ABI, whose exceptions are not GCC's: the host's side of the
    /// boundary stops it and the call fails instead.
    bool exceptionsCrossModules;
};

inline const PlatformTraits& platformTraits() {
#if defined(_WIN32)
    static const PlatformTraits kTraits = {
        /*wideTextReadByRuntime=*/true,
        // GetTempPathW looks at TMP first.
        /*tempFolderVariable=*/"TMP",
        /*cacheFolderVariable=*/"LOCALAPPDATA",
        /*configFolderVariable=*/"APPDATA",
        /*cacheFolderUnderHome=*/false,
        /*ownerOnlyPermissions=*/false,
        /*exitStatusIs8Bits=*/false,
        /*quotesInFileNames=*/false,
        /*symbolicLinks=*/false,
        /*pythonByteFileNamesAreUtf8=*/false,
        /*pythonIntHolds64Bits=*/false,
        /*shellLimitsAddressSpace=*/false,
        /*systemLibrary=*/"kernel32.dll",
        /*selectEndsOnWake=*/false,
        /*peakResidentResets=*/false,
        /*exceptionsCrossModules=*/false,
    };
#else
    static const PlatformTraits kTraits = {
        /*wideTextReadByRuntime=*/false,
        /*tempFolderVariable=*/"TMPDIR",
        /*cacheFolderVariable=*/"XDG_CACHE_HOME",
        /*configFolderVariable=*/"XDG_CONFIG_HOME",
        /*cacheFolderUnderHome=*/true,
        /*ownerOnlyPermissions=*/true,
        /*exitStatusIs8Bits=*/true,
        /*quotesInFileNames=*/true,
        /*symbolicLinks=*/true,
        /*pythonByteFileNamesAreUtf8=*/true,
        /*pythonIntHolds64Bits=*/true,
        /*shellLimitsAddressSpace=*/true,
        /*systemLibrary=*/"libm.so.6",
        /*selectEndsOnWake=*/true,
        /*peakResidentResets=*/true,
        /*exceptionsCrossModules=*/true,
    };
#endif
    return kTraits;
}

}  // namespace kortest
