// korkitslots.h - the host kit's no-op bases for the slots of host
// interfaces that plug-ins never call. Mix one in beside KorKitObject:
//
//   class Provider : public KorKitObject<Provider, IKorServiceProvider>,
//                    public KorKitServiceProviderSlots { ... };
#pragma once

#include <cstdint>

#include "kor/korserviceprovider.h"
#include "kor/services/iscriptengine.h"

/// Slots 0 to 5, 7 and 8 of the service provider, answering 0.
class KorKitServiceProviderSlots : public virtual IKorServiceProvider {
public:
    int32_t reservedSlot0() override { return 0; }
    int32_t reservedSlot1() override { return 0; }
    int32_t reservedSlot2() override { return 0; }
    int32_t reservedSlot3() override { return 0; }
    int32_t reservedSlot4() override { return 0; }
    int32_t reservedSlot5() override { return 0; }
    int32_t reservedSlot7() override { return 0; }
    int32_t reservedSlot8() override { return 0; }
};

/// Slots 0 to 14 of the script engine (the host's own use), answering 0.
class KorKitScriptEngineSlots : public virtual IScriptEngine {
public:
    int32_t engineSlot0() override { return 0; }
    int32_t engineSlot1() override { return 0; }
    int32_t engineSlot2() override { return 0; }
    int32_t engineSlot3() override { return 0; }
    int32_t engineSlot4() override { return 0; }
    int32_t engineSlot5() override { return 0; }
    int32_t engineSlot6() override { return 0; }
    int32_t engineSlot7() override { return 0; }
    int32_t engineSlot8() override { return 0; }
    int32_t engineSlot9() override { return 0; }
    int32_t engineSlot10() override { return 0; }
    int32_t engineSlot11() override { return 0; }
    int32_t engineSlot12() override { return 0; }
    int32_t engineSlot13() override { return 0; }
    int32_t engineSlot14() override { return 0; }
};
