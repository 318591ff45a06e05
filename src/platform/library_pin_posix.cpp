// library_pin_posix.cpp - the library of an address, with dladdr; pinning it
// with RTLD_NODELETE.
#include "platform/library_pin.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

bool platformPinLibraryOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    // NOLOAD finds the library already mapped; NODELETE makes it stay;
    // GLOBAL promotes its symbols, which a host that loaded the library's
    // user with RTLD_LOCAL kept private, to every later load. The handle's
    // own reference then stays too, on purpose.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE | RTLD_GLOBAL) != nullptr;
}

std::string platformLibraryPathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return std::string();
    // The name is the one the library was loaded under, which may be
    // relative to the folder that was current then.
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return std::string();
    return resolved;
}

bool platformLibraryOfIs(const void* address, const std::string& path) {
    const std::string loaded = platformLibraryPathOf(address);
    char resolved[PATH_MAX];
    return !loaded.empty() && realpath(path.c_str(), resolved) && loaded == resolved;
}
