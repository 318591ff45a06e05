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
#include "script/scriptclasses.h"

namespace {

struct LoadOrder {
    LoadOrder() {
        // 1. Component identity, the component factory and the class factory.
        korInitComponentStatics();
        // 2. The class IDs and the item factories of the interpreter and the
        //    initializer, entered into the class table.
        korRegisterScriptClasses();
        // 3. The name-keyed parameter factories and their registry: entered
        //    here once the parameter classes exist.
        // 4. The runtime layer: the empty detail string, the block allocator
        //    and the translator holder; then guarded allocation learns how to
        //    reach the host when memory runs short.
        korEmptyDetailString();
        plxBucketAllocator();
        korSetTranslatorComponentID(&korComponentID());
        korInitTranslatorHolder();
        plxInstallPressureHandlers();
    }
};

const LoadOrder gLoadOrder;

}  // namespace
