// loadorder.cpp - everything the plug-in sets up when it is loaded, in one
// fixed order.
//
// This is the plug-in's only object with a dynamic initialiser: every other
// static is created inside the function that owns it, and called from here,
// so the order below is the load order whatever the order of the object
// files. Statics are destroyed in the reverse order at unload.
#include "framework/component.h"
#include "kor/korcstring.h"
#include "kor/korpool.h"
#include "kor/kortranslate.h"
#include "memory/report/plxmemory.h"
#include "params/parameter.h"
#include "params/parameterfactory.h"
#include "script/scriptclasses.h"

namespace {

struct LoadOrder {
    LoadOrder() {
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
    }
};

const LoadOrder gLoadOrder;

}  // namespace
