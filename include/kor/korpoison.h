// korpoison.h - marks memory that waits on a free list as unusable for
// AddressSanitizer, so that a use after free through a pool or a recycling
// list shows up in a sanitized build; nothing in any other build.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KOR_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOR_HAS_ASAN 1
#endif
#endif

#ifdef KOR_HAS_ASAN
#include <sanitizer/asan_interface.h>
inline void korPoison(const volatile void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void korUnpoison(const volatile void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
inline void korPoison(const volatile void*, size_t) {}
inline void korUnpoison(const volatile void*, size_t) {}
#endif
