// script_text.h - the host's conversions between its wide strings and the
// UTF-8 it prints and receives from Python.
//
// The host writes to terminals and files, so its UTF-8 is the kit's, which
// pairs surrogates and replaces a lone one by U+FFFD.
#pragma once

#include <cstddef>
#include <string>

#include "kor/kit/korkitvalues.h"
#include "kor/korwstring.h"

inline std::string hostUtf8(const KorWChar* units, size_t length) { return korKitUtf8(units, length); }
inline std::string hostUtf8(const KorWString& text) { return korKitUtf8(text); }

/// The units in a block of the copy's own: a borrowed text may belong to a
/// caller that frees it once the call returns.
KorWString hostOwnedCopy(const KorWString& text);

/// Bytes from outside (a Python byte string, a command line): decoded as
/// UTF-8 when they are valid UTF-8, else widened byte by byte.
KorWString hostWideFromBytes(const char* bytes);

/// Why a path from outside cannot be handed to the plug-in as it is, or ""
/// when it can. The plug-in keeps Windows paths, so a backslash would become
/// a folder separator (on POSIX, where it is a letter of a name; on Windows
/// it is the separator already), and it decodes bytes as UTF-8, so bytes
/// that are not would name another file: such a path is refused, never
/// rerouted.
std::string hostPathProblem(const std::string& bytes);
/// The same for a path in UTF-16: a backslash or a lone surrogate.
std::string hostPathProblem(const KorWString& path);
