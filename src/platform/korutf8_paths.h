// korutf8_paths.h - the coder's code paths, one by one.
//
// The conversions of korutf8.h take the widest path the processor offers.
// Each path gives the same answer as the scalar one on every input, ill-formed
// input included; the scalar path stays the reference that the tests and the
// fuzz target hold the vector paths to. Here the caller also says how much
// room the output has, so that a block sized exactly is never overrun.
#pragma once

#include <cstddef>

#include "kor/korutf8.h"

enum class KorUtfPath {
    kScalar,  // one unit or sequence at a time
    kSse2,    // 16 bytes at a time for runs of ASCII and of two-byte forms
    kAvx2,    // any mix of forms without ill-formed pieces, by byte shuffles
};

/// Whether this processor (and this build) can take `path`.
bool korUtfPathAvailable(KorUtfPath path);
/// The widest available path, decided once.
KorUtfPath korUtfBestPath();

/// korUtf16ToUtf8 along `path`, into `out` with room for `room` bytes, which
/// must be at least what the units encode to (korUtf8Length under the lenient
/// and replacing policies).
size_t korUtf16ToUtf8Along(KorUtfPath path, const char16_t* units, size_t count, char* out, size_t room,
                           KorUtfPolicy policy);

/// korUtf8ToUtf16 along `path`, into `out` with room for `room` units: `count`
/// always suffices; under the strict and lenient policies
/// korUtf16UnitsOf(bytes, count) suffices too, since a conversion that would
/// need more fails.
size_t korUtf8ToUtf16Along(KorUtfPath path, const char* bytes, size_t count, char16_t* out, size_t room,
                           KorUtfPolicy policy);

/// The units that well-formed UTF-8 decodes to: one for each byte that is not
/// a continuation byte, and one more for each lead of a four-byte form.
size_t korUtf16UnitsOf(const char* bytes, size_t count);
/// The same along `path`.
size_t korUtf16UnitsOfAlong(KorUtfPath path, const char* bytes, size_t count);

/// The units before the first zero unit.
size_t korTerminatedUnits(const char16_t* units);
