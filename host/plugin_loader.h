// plugin_loader.h - loads a plug-in library and finds its EntryPoint.
#pragma once

#include <string>

#include "kor/korcomponent.h"

class PluginLoader {
public:
    PluginLoader() = default;
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;
    /// The library stays loaded: objects it made may outlive the loader.
    ~PluginLoader() = default;

    /// Loads `path`; false with a one-line reason in `*error` on failure.
    bool load(const std::string& path, std::string* error);
    KorEntryPointFn entryPoint() const { return entryPoint_; }

    /// The folder of the running executable.
    static std::string executableDir();
    /// The plug-in built beside the executable.
    static std::string defaultPluginPath();

private:
    void* handle_ = nullptr;
    KorEntryPointFn entryPoint_ = nullptr;
};
