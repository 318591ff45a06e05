// plugin_loader.cpp - dlopen-based plug-in loading.
#include "plugin_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

bool PluginLoader::load(const std::string& path, std::string* error) {
    // Local binding: the plug-in keeps its own copy of the runtime layer.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        *error = "cannot load plug-in " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    void* symbol = dlsym(handle, KOR_ENTRY_POINT_NAME);
    if (!symbol) {
        *error = "plug-in " + path + " has no " KOR_ENTRY_POINT_NAME;
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    entryPoint_ = reinterpret_cast<KorEntryPointFn>(symbol);
    return true;
}

std::string PluginLoader::executableDir() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string PluginLoader::defaultPluginPath() { return executableDir() + "/korpython.so"; }
