// korhost.cpp - the reference host's start-up.
#include "korhost.h"

#include <cstdlib>
#include <new>

#include "kor/korpool.h"
#include "object/plxpool_module.h"
#include "file_magic.h"
#include "memory_report/plxmemory.h"
#include "params/parameterfactory.h"

KorHost& KorHost::instance() {
    static KorHost* host = new KorHost();
    return *host;
}

KorHost::KorHost() : provider_(new HostServiceProvider()), asserts_(new HostAssertRecorder()) {
    // The host's own copy of the runtime layer counts through the host too,
    // and reports exhausted memory as the plug-in does.
    korSetServiceProvider(provider_);
    plxInstallPressureHandlers();
    provider_->addRef();
    asserts_->addRef();
    setAssertHandlerOffered(true);
    // Model files: the record tag service, and the parameter classes of the
    // host's copy of the runtime layer, registered as the plug-in's are at load.
    provider_->setService("IPlxFileMagic", new HostFileMagic());
    korRegisterParameterClasses();
}

void KorHost::offerPool() {
    // The plug-in takes the host's pool when it is offered, so a text block
    // goes back to the pool it came from whichever side frees it. Without
    // that, the host's string results, freed by the plug-in, would pile up
    // in the plug-in's own pool while the host made new ones for every call.
    if (!plxCurrentPool()) {
        int32_t capacity = 0;
        void* block = plxPoolAlloc(1, &capacity);
        plxPoolFree(capacity, &block);
    }
    provider_->setService("IBucketMemoryPool", plxCurrentPool());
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
