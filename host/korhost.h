// korhost.h - the reference host: loads the plug-in, hands its component the
// service provider (through the kit's KorKitPlugin), and offers the host's
// services.
//
// One host per process, never destroyed: the plug-in keeps the provider
// pointer and its static service holders until the process ends, so the
// provider and every service it hands out must live as long.
#pragma once

#include <string>

#include "assert_recorder.h"
#include "kor/kit/korkitplugin.h"
#include "kor/korcomponent.h"
#include "plugin_loader.h"
#include "service_provider.h"

class HostApplication {
public:
    static HostApplication& instance();

    HostServiceProvider& provider() { return *provider_; }
    HostAssertRecorder& asserts() { return *asserts_; }

    /// Loads the plug-in, calls EntryPoint, takes a reference on the component
    /// and hands it the provider. False with a one-line reason on failure.
    /// Loading again (the tests do, once per case in one process) gives the
    /// previous component back.
    bool load(const std::string& pluginPath, std::string* error);
    bool loaded() const { return component() != nullptr; }

    KorKitPlugin& plugin() { return plugin_; }
    IKorComponent* component() const { return plugin_.component(); }
    IKorCompInternal* internal() const;
    const HostPluginLoader& loader() const { return loader_; }

    /// Offers (or withdraws) the assertion recorder as "IKorAssertHandlerCB".
    void setAssertHandlerOffered(bool offered);

    /// Offers this module's small-block pool as "IBucketMemoryPool" (making
    /// it first if need be), for the plug-in to share.
    void offerPool();

private:
    HostApplication();

    HostServiceProvider* provider_;
    HostAssertRecorder* asserts_;
    HostPluginLoader loader_;
    KorKitPlugin plugin_;
};
