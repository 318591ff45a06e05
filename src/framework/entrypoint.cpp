// entrypoint.cpp - the one exported function of the plug-in.
#include "abi/abi_unload.h"
#include "framework/component.h"
#include "kor/kortypes.h"

KOR_EXPORT int32_t EntryPoint(int32_t* version, IKorComponent** component) {
    // A null version is refused like a null component: nothing is written.
    if (!component || !version) return 0;
    KorBaseComponentFact* factory = korComponentFactory();
    if (!factory) return 0;
    IKorComponent* created = nullptr;
    try {
        created = factory->createComponent();
    } catch (...) {
        *version = 0;
        *component = nullptr;
        return 0;
    }
    // Seen by the host in its own compiler's layout.
    *component = korAbiExportComponent(created);
    *version = 100;
    return 1;
}
