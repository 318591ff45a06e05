// script_text.h - the host's conversions between its wide strings and the
// UTF-8 it prints and receives from Python.
//
// KorWString::utf8() encodes every UTF-16 unit on its own, which splits a
// surrogate pair into two invalid sequences; the host writes to terminals
// and files, so it pairs surrogates here and replaces a lone one by U+FFFD.
#pragma once

#include <cstddef>
#include <string>

#include "kor/korwstring.h"

/// UTF-8 of `length` UTF-16 units; pairs surrogates, a lone one gives U+FFFD.
std::string hostUtf8(const KorWChar* units, size_t length);
std::string hostUtf8(const KorWString& text);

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
