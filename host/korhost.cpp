// korhost.cpp - the reference host's start-up.
#include "korhost.h"

#include <cstdlib>
#include <new>

#include "kor/korhoststart.h"
#include "file_magic.h"

HostApplication& HostApplication::instance() {
    static HostApplication* host = new HostApplication();
    return *host;
}

HostApplication::HostApplication() : provider_(new HostServiceProvider()), asserts_(new HostAssertRecorder()) {
    // The host's own copy of the runtime layer counts through the host too,
    // reports exhausted memory as the plug-in does, and has the parameter
    // classes registered as the plug-in's are at load.
    korStartHostRuntime(provider_);
    provider_->addRef();
    asserts_->addRef();
    setAssertHandlerOffered(true);
    // Model files: the record tag service.
    provider_->offer("IPlxFileMagic", new HostFileMagic());
}

void HostApplication::offerPool() { provider_->offer("IBucketMemoryPool", korHostPool()); }

void HostApplication::setAssertHandlerOffered(bool offered) {
    if (offered)
        provider_->offer("IKorAssertHandlerCB", asserts_);
    else
        provider_->withdraw("IKorAssertHandlerCB");
}

bool HostApplication::load(const std::string& pluginPath, std::string* error) {
    if (!loader_.load(pluginPath, error)) return false;
    if (!plugin_.start(loader_.entryPoint(), provider_)) {
        *error = "EntryPoint of " + pluginPath + " returned no component";
        return false;
    }
    return true;
}

IKorCompInternal* HostApplication::internal() const { return korQuery<IKorCompInternal>(component()); }
