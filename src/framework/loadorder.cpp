// loadorder.cpp - everything the plug-in sets up when it is loaded, in one
// fixed order.
//
// This is the plug-in's only object with a dynamic initialiser: every other
// static is created inside the function that owns it, and called from here,
// so the order below is the load order whatever the order of the object
// files. Statics are destroyed in the reverse order at unload.
#include <cstdio>

#include "abi/abi_unload.h"
#include "framework/classfactory.h"
#include "framework/component.h"
#include "kor/korcstring.h"
#include "kor/korpath.h"
#include "kor/korpool.h"
#include "object/plxpool_module.h"
#include "kor/kortranslate.h"
#include "memory_report/plxmemory.h"
#include "kor/params/korparameter.h"
#include "params/parameterfactory.h"
#include "platform/module_runtime.h"
#include "kor/platform/signals.h"
#include "script/scriptclasses.h"
#include "text/text_statics.h"

namespace {

// Made before every other static of the module, so destroyed after them all:
// by then nothing of the module throws.
struct ModuleRuntimeRelease {
    ~ModuleRuntimeRelease() {
        // A host that keeps running must not meet our wake handler once our
        // code is unmapped.
        platformReleaseThreadWake();
        platformReleaseModuleRuntime();
    }
};

// The host's hold, given back when it lets go of the plug-in (its last
// component and interpreter) or of its provider, while that provider still
// lives: never from the unload or the process's exit handlers, by which
// time a provider on the host's stack, or one it freed, is gone.
void giveBackServices() {
    korGiveBackScriptServices();
    korReleaseTranslator();
    korReleasePathStatics();
    plxReleaseMemoryStatics();
    plxReleaseHostPool();
}

bool releaseInterpreter() {
    if (!korReleaseScriptClasses()) return false;
    // The thread wake comes back at the next run.
    platformReleaseThreadWake();
    return true;
}

void forgetProvider() { korSetServiceProvider(nullptr); }

struct LoadOrder {
    LoadOrder() {
        // 0. The release of the C++ runtime's own reserve, then the own
        //    pool's disposal, armed first so that they run last.
        static const ModuleRuntimeRelease runtimeRelease;
        plxArmPoolDisposal();
        // The proxies of the host's objects go after every static that may
        // release a service through them.
        korAbiArmUnload();
        // 1. Component identity, the component factory and the class factory.
        korInitComponentStatics();
        // 2. The class IDs and the item factories of the interpreter and the
        //    initializer, entered into the class table.
        korRegisterScriptClasses();
        // 3. The qualified names of the ID parameters, then their name-keyed
        //    factories, entered into the parameter registry.
        korRegisterParameterClasses();
        // 4. The runtime layer: the empty detail string, the parameter base's
        //    qualified name, the block allocator and the translator holder;
        //    then guarded allocation learns how to reach the host when memory
        //    runs short.
        korEmptyDetailString();
        PLXModelFeature::parameterQualifiedName();
        plxBucketAllocator();
        korSetTranslatorComponentID(&korComponentID());
        korInitTranslatorHolder();
        plxInstallPressureHandlers();
        // 5. What the plug-in gives back when the host lets go of it.
        KorHostRelease release;
        release.giveBackServices = giveBackServices;
        release.retakeServices = korRetakeScriptServices;
        release.releaseInterpreter = releaseInterpreter;
        release.forgetProvider = forgetProvider;
        korSetHostRelease(release);
    }

    // Unload (or the process's end, for a library never closed), before the
    // statics above go. Only once the host has released every component: a
    // host that ends the process while it still holds them keeps the
    // runtime running to the end, and nothing here calls it. The host's
    // services went back when it let go (korHostMayBeDone); nothing here
    // reaches the host or its provider.
    ~LoadOrder() {
        if (korLiveComponents() > 0) return;
        if (korServiceProvider())
            std::fputs(
                "korpython: unloaded while the host still holds the script interpreter; "
                "the runtime is left running\n",
                stderr);
        korSetServiceProvider(nullptr);
        korFreeComponentStatics();
        korUnregisterParameterClasses();
        korFreeEmptyWString();
        plxReleaseHostPool();
    }
};

const LoadOrder gLoadOrder;

}  // namespace
