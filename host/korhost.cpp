// korhost.cpp - the reference host's start-up.
#include "korhost.h"

#include <cstdlib>
#include <new>

#include "kor/korhoststart.h"
#include "file_magic.h"

KorHost& KorHost::instance() {
    static KorHost* host = new KorHost();
    return *host;
}

KorHost::KorHost() : provider_(new HostServiceProvider()), asserts_(new HostAssertRecorder()) {
    // The host's own copy of the runtime layer counts through the host too,
    // reports exhausted memory as the plug-in does, and has the parameter
    // classes registered as the plug-in's are at load.
    korStartHostRuntime(provider_);
    provider_->addRef();
    asserts_->addRef();
    setAssertHandlerOffered(true);
    // Model files: the record tag service.
    provider_->setService("IPlxFileMagic", new HostFileMagic());
}

void KorHost::offerPool() {
    provider_->setService("IBucketMemoryPool", korHostPool());
}

void KorHost::setAssertHandlerOffered(bool offered) {
    if (offered)
        provider_->setService("IKorAssertHandlerCB", asserts_);
    else
        provider_->removeService("IKorAssertHandlerCB");
}

bool KorHost::load(const std::string& pluginPath, std::string* error) {
    if (!loader_.load(pluginPath, error)) return false;
    if (!plugin_.start(loader_.entryPoint(), provider_)) {
        *error = "EntryPoint of " + pluginPath + " returned no component";
        return false;
    }
    return true;
}

IKorCompInternal* KorHost::internal() const { return korKitQuery<IKorCompInternal>(component()); }
