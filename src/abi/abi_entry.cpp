// abi_entry.cpp - the entry point's component across the boundary layer.
#include "abi/abi_unload.h"
#include "kor/korcomponent.h"

#if defined(KOR_ABI_BRIDGED)
#include "abi/abi_support.h"

namespace korabi {
extern const Interface kIKorComponent;
void releaseProxiesAtUnload();
}  // namespace korabi
#endif

// A null entry returns 0 with both outputs untouched. Otherwise the component is converted in
// place, and only when the entry reports success.
int32_t korCallEntryPoint(KorEntryPointFn entry, int32_t* version, IKorComponent** component) {
    if (!entry) return 0;
    const int32_t made = entry(version, component);
#if defined(KOR_ABI_BRIDGED)
    if (made && component && *component)
        *component = static_cast<IKorComponent*>(korabi::toGnu(*component, &korabi::kIKorComponent));
#endif
    return made;
}

// In a bridged build the result is a different pointer from the argument, so only the result may
// be handed to the host.
IKorComponent* korAbiExportComponent(IKorComponent* component) {
#if defined(KOR_ABI_BRIDGED)
    return static_cast<IKorComponent*>(korabi::toMs(component, &korabi::kIKorComponent));
#else
    return component;
#endif
}

namespace {
struct ProxyRelease {
    ~ProxyRelease() {
#if defined(KOR_ABI_BRIDGED)
        korabi::releaseProxiesAtUnload();
#endif
    }
};
}  // namespace

// The static is built on the first call only, so its destructor runs once, with the module's other
// static destructors.
void korAbiArmUnload() { static const ProxyRelease release; }
