// poison.h - marks pooled blocks as unusable for AddressSanitizer, so a use
// after free through a pool shows up in the test suite.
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
inline void korPoison(void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void korUnpoison(void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
inline void korPoison(void*, size_t) {}
inline void korUnpoison(void*, size_t) {}
#endif
