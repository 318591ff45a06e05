// korutf8_simd.h - the vector paths of the coder (x86-64 only; elsewhere the
// scalar path stands in for them).
#pragma once

#include <cstddef>

#include "kor/korutf8.h"

#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
#define KOR_UTF_X86 1
#else
#define KOR_UTF_X86 0
#endif

/// Whether the processor runs AVX2 (decided once).
bool korUtfHasAvx2();

size_t korSse2Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t room, KorUtfPolicy policy);
size_t korSse2Utf8ToUtf16(const char* bytes, size_t count, char16_t* out, size_t room, KorUtfPolicy policy);
size_t korAvx2Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t room, KorUtfPolicy policy);
size_t korAvx2Utf8ToUtf16(const char* bytes, size_t count, char16_t* out, size_t room, KorUtfPolicy policy);
/// korUtf16UnitsOf 32 bytes at a time (only with AVX2).
size_t korAvx2Utf16UnitsOf(const char* bytes, size_t count);
