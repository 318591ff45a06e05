// plugin_loader.cpp - dlopen-based plug-in loading.
#include "plugin_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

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
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !exe.has_parent_path()) return ".";
    return exe.parent_path().string();
}

std::string PluginLoader::defaultPluginPath() { return executableDir() + "/korpython.so"; }
