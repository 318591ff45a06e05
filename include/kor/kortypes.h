// kortypes.h - fixed-width types shared by every interface of the object model.
#pragma once

#include <cstdint>

/// One UTF-16 code unit: the element of every wide text crossing the host interface.
using KorWChar = char16_t;

// Symbols of the runtime layer stay inside the module that links it; only the
// entry point is exported. Microsoft's compiler knows no visibility
// attribute: a module it builds exports the entry point by declaration.
#if defined(_MSC_VER)
#define KOR_EXPORT extern "C" __declspec(dllexport)
#else
#define KOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif
