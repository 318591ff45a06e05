// plugin_loader.cpp - plug-in loading through the platform's libraries.
#include "plugin_loader.h"

#include "kor/platform/library.h"
#include "system/process.h"

// Loads a plug-in library and looks up its entry point by name. The handle and entry point are
// stored together, and only after both steps succeed, so a failed load() leaves the earlier values
// in place; entryPoint() is null until one succeeds.
bool HostPluginLoader::load(const std::string& path, std::string* error) {
    std::string reason;
    void* handle = platformLoadLibrary(path, &reason);
    if (!handle) {
        *error = "cannot load plug-in " + path + ": " + reason;
        return false;
    }
    void* symbol = platformLibrarySymbol(handle, KOR_ENTRY_POINT_NAME);
    if (!symbol) {
        // The library stays loaded, like every library once loaded.
        *error = "plug-in " + path + " has no " KOR_ENTRY_POINT_NAME;
        return false;
    }
    handle_ = handle;
    entryPoint_ = reinterpret_cast<KorEntryPointFn>(symbol);
    return true;
}

std::string HostPluginLoader::executableDir() { return platformExecutableFolder(); }

std::string HostPluginLoader::defaultPluginPath() {
    return executableDir() + platformPathSeparator() + platformPluginFileName("korpython");
}
