// library_posix.cpp - dlopen, dlsym and dlclose.
#include "kor/platform/library.h"

#include <dlfcn.h>

void* platformLoadLibrary(const std::string& path, std::string* error) {
    // Local binding: the plug-in keeps its own copy of the runtime layer.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        *error = reason ? reason : "unknown error";
    }
    return handle;
}

void* platformLoadedLibrary(const std::string& name) {
    // RTLD_NOLOAD finds a loaded library without loading one, but counts a
    // reference like any dlopen; it is given back at once, as GetModuleHandle
    // takes none.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle;
}

void* platformLibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

bool platformUnloadLibrary(void* library, std::string* error) {
    if (dlclose(library) == 0) return true;
    const char* reason = dlerror();
    *error = reason ? reason : "unknown error";
    return false;
}

std::string platformPluginFileName(const std::string& stem) { return stem + ".so"; }
