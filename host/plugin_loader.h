// plugin_loader.h - loads a plug-in library and finds its EntryPoint.
#pragma once

#include <string>

#include "kor/korcomponent.h"

class HostPluginLoader {
public:
    HostPluginLoader() = default;
    HostPluginLoader(const HostPluginLoader&) = delete;
    HostPluginLoader& operator=(const HostPluginLoader&) = delete;
    /// The library stays loaded: objects it made may outlive the loader.
    ~HostPluginLoader() = default;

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
