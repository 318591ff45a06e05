// renderer_service.h - the host's "IGfxRenderer", as far as plug-ins call
// it: it notes every call of the modal-message slots 7 and 8, in order.
#pragma once

#include <cstdint>
#include <string>

#include "kor/kit/korkitobject.h"
#include "kor/services/igfxrenderer.h"

class HostRenderer final : public KorKitObject<HostRenderer, IGfxRenderer> {
public:
    static constexpr const char* kClassName = "HostRenderer";
    /// The slots called so far, one character each: '7' or '8'.
    const std::string& calls() const { return calls_; }
    int32_t beginCalls() const;
    int32_t endCalls() const;
    /// Slot 7 throws (after noting the call), as a faulty host might.
    void setBeginThrows(bool throws) { beginThrows_ = throws; }

    int32_t rendererSlot0() override { return 0; }
    int32_t rendererSlot1() override { return 0; }
    int32_t rendererSlot2() override { return 0; }
    int32_t rendererSlot3() override { return 0; }
    int32_t rendererSlot4() override { return 0; }
    int32_t rendererSlot5() override { return 0; }
    int32_t rendererSlot6() override { return 0; }
    void beginModalMessage() override;
    void endModalMessage() override { calls_ += '8'; }

private:
    std::string calls_;
    bool beginThrows_ = false;
};
