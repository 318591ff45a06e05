// library_pin_windows.cpp - pinning a library with GetModuleHandleExW.
#include "platform/library_pin.h"

#include <windows.h>

bool platformPinLibraryOf(const void* address) {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              static_cast<LPCWSTR>(address), &module) != 0;
}
