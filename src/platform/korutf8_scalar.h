// korutf8_scalar.h - the reference coder: one unit or sequence at a time.
//
// The vector paths hand it every piece they do not take themselves (lone
// surrogates, ill-formed bytes, the last few units of a text), so a piece
// they hand over must not cut a sequence: an encoder's piece does not end
// between the units of a pair, a decoder's piece ends before a byte that is
// not a continuation byte.
#pragma once

#include <cstddef>

#include "kor/korutf8.h"

/// As korUtf16ToUtf8; writes exactly the bytes of the result.
size_t korScalarUtf16ToUtf8(const char16_t* units, size_t count, char* out, KorUtfPolicy policy);
/// As korUtf8ToUtf16; writes exactly the units of the result (of the part
/// before the failure, for a failed conversion).
size_t korScalarUtf8ToUtf16(const char* bytes, size_t count, char16_t* out, KorUtfPolicy policy);
