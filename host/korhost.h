// korhost.h - the reference host: loads the plug-in, hands its component the
// service provider, and offers the host's services.
//
// One host per process, never destroyed: the plug-in keeps the provider
// pointer and its static service holders until the process ends, so the
// provider and every service it hands out must live as long.
#pragma once

#include <string>

#include "assert_recorder.h"
#include "kor/korcomponent.h"
#include "plugin_loader.h"
#include "service_provider.h"

class KorHost {
public:
    static KorHost& instance();

    HostServiceProvider& provider() { return *provider_; }
    HostAssertRecorder& asserts() { return *asserts_; }

    /// Loads the plug-in, calls EntryPoint, takes a reference on the component
    /// and hands it the provider. False with a one-line reason on failure.
    bool load(const std::string& pluginPath, std::string* error);
    bool loaded() const { return component_ != nullptr; }

    IKorComponent* component() const { return component_; }
    IKorCompInternal* internal() const;
    const PluginLoader& loader() const { return loader_; }

    /// Offers (or withdraws) the assertion recorder as "IKorAssertHandlerCB".
    void setAssertHandlerOffered(bool offered);

    /// Offers this module's small-block pool as "IBucketMemoryPool" (making
    /// it first if need be), for the plug-in to share.
    void offerPool();

private:
    KorHost();

    HostServiceProvider* provider_;
    HostAssertRecorder* asserts_;
    PluginLoader loader_;
    IKorComponent* component_ = nullptr;
};
