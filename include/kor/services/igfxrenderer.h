// igfxrenderer.h - the host's renderer, as far as plug-ins call it.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

/// Optional: told before and after the out-of-memory notice (the process
/// ends next); without it the notice is shown alone.
class IGfxRenderer : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IGfxRenderer";
    // Slots 0 to 6 belong to the host's own use of its renderer.
    virtual int32_t rendererSlot0() = 0;
    virtual int32_t rendererSlot1() = 0;
    virtual int32_t rendererSlot2() = 0;
    virtual int32_t rendererSlot3() = 0;
    virtual int32_t rendererSlot4() = 0;
    virtual int32_t rendererSlot5() = 0;
    virtual int32_t rendererSlot6() = 0;
    /// Slot 7: called before a modal message is shown.
    virtual void beginModalMessage() = 0;
    /// Slot 8: called after it was closed.
    virtual void endModalMessage() = 0;
};
