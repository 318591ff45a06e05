// library_pin_posix.cpp - pinning a library with dladdr and RTLD_NODELETE.
#include "platform/library_pin.h"

#include <dlfcn.h>

bool platformPinLibraryOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    // NOLOAD finds the library already mapped; NODELETE makes it stay. The
    // handle's own reference then stays too, on purpose.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
