// korhoststart.cpp - the host's copy of the runtime, readied with the steps
// of the plug-in's load order that concern a host.
#include "kor/korhoststart.h"

#include "memory/report/plxmemory.h"
#include "object/plxpool_module.h"
#include "params/parameterfactory.h"

void korStartHostRuntime(IKorServiceProvider* provider) {
    korSetServiceProvider(provider);
    plxInstallPressureHandlers();
    korRegisterParameterClasses();
}

IBucketMemoryPool* korHostPool() {
    // A pool is made by the first allocation, which first asks the host for
    // one of its own (there is none: the host is this module).
    if (!plxCurrentPool()) {
        int32_t capacity = 0;
        void* block = plxPoolAlloc(1, &capacity);
        plxPoolFree(capacity, &block);
    }
    return plxCurrentPool();
}
