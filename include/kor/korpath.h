// korpath.h - Windows-form paths held in KorWString values, and the host's
// folders by key.
//
// Inside the system every path uses backslashes; the platform layer turns a
// path into native form only where it leaves the system. Lengths and
// positions are in UTF-16 units.
#pragma once

#include "kor/korwstring.h"

/// '/' becomes '\', '//x/rest' becomes 'x:\rest', trailing separators go
/// (a lone '\' stays). A borrowed path first becomes a private copy.
void normalizePath(KorWString& path);
/// A copy of `path` with normalizePath applied.
KorWString normalizedPath(const KorWString& path);
/// Appends '\' (unless the path ends in one) and `name`, then normalises;
/// an empty path becomes the name.
void joinPath(KorWString& path, const KorWString& name);
/// As above with the name byte-widened.
void joinPath(KorWString& path, const char* name);
/// 'X:' becomes 'X:\' (the root that normalizePath strips); anything else
/// is copied unchanged.
KorWString rootFix(const KorWString& path);
/// The units after the last '.' when it follows the last '\', else empty.
KorWString extensionOf(const KorWString& path);
/// The host's folder for `key` ("exe", "macros", "temp"), owned by the
/// directory service; empty for good when the service was missing at the
/// first call. Callers copy it.
const KorWString& directoryFor(const char* key);
/// Whether the host offers the directory service (looked up as directoryFor
/// looks it up, once).
bool hostOffersDirectories();

/// Drops the directory service reference, as at unload; the next
/// directoryFor() looks the service up again.
void korReleasePathStatics();
