// library_pin.h - keeping a shared library loaded until the process ends.
#pragma once

/// Marks the loaded library that holds `address` so that unloading the
/// modules that use it never unloads it (Windows: GetModuleHandleEx with
/// GET_MODULE_HANDLE_EX_FLAG_PIN). False when no library holds `address` or
/// it cannot be marked.
bool platformPinLibraryOf(const void* address);
