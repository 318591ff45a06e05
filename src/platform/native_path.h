// native_path.h - the forms of a path that libraries with file calls of
// their own take, beyond the bytes of nativePath (fileio.h): the embedded
// Python opens files itself, by a path in UTF-16 text or in bytes.
//
// Where a system's file names are UTF-16 (Windows), the runtime library's
// narrow calls (fopen, stat, and every library built on them) read bytes in
// the ANSI code page, so that only the wide calls reach every name; a
// library that takes a path as UTF-16 text opens it with those. Elsewhere
// names are bytes and nativePath is the one form.
#pragma once

#include <string>

#include "kor/kortypes.h"

/// True where file names are UTF-16 and only the wide calls reach them all.
bool platformFileNamesAreWide();

/// `path` as the wide file calls take it: its UTF-16 units with the
/// platform's separators (where file names are bytes, those of nativePath).
/// Null gives "".
std::u16string nativeWidePath(const KorWChar* path);

/// `path` as the narrow file calls take it. Where names are bytes, that is
/// nativePath, exactly. On Windows: the path in the ANSI code page when each
/// of its characters has a form of its own there (no best-fit stand-in);
/// else, in the same way, the short (8.3) name the file system keeps for it,
/// or for its longest existing part with the rest appended; else the ANSI
/// form with '?' (which no file name holds) for each character that has
/// none. `*exact` (when given) tells whether the result names the file.
std::string narrowNativePath(const KorWChar* path, bool* exact);

/// `utf8`, text that is no path (a script's argument), in the bytes the
/// runtime's narrow calls and a program's narrow command line read: where
/// names are bytes, the text as it is; on Windows, its form in the ANSI code
/// page when each of its characters has one of its own there (no best-fit
/// stand-in). False, with `*out` empty, when it has none.
bool narrowNativeText(const std::string& utf8, std::string* out);

/// `native` (nativePath bytes) with every symbolic link resolved and made
/// absolute, as the system's realpath gives it; false, with `*resolved`
/// untouched, where the system has no such call (Windows) or the path
/// names no file that can be resolved.
bool platformResolvedPath(const std::string& native, std::string* resolved);

/// The system's folder for temporary files as UTF-16 text in the platform's
/// own form, without a trailing separator: $TMPDIR (when it is an absolute
/// path) or /tmp on POSIX, GetTempPathW's folder on Windows (TMP, TEMP, the
/// user's profile). Empty when the system names none.
std::u16string platformTemporaryFolder();
