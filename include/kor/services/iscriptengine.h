// iscriptengine.h - the host's script engine, as far as plug-ins call it.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

class KorWString;

/// Optional: script errors, and the plug-in's own reports of a host mistake
/// (a run without "IScriptFactory"), are shown through slot 15; without it
/// script errors are dropped and the reports go to standard error.
class IScriptEngine : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptEngine";
    // Slots 0 to 14 belong to the host's own use of its engine.
    virtual int32_t engineSlot0() = 0;
    virtual int32_t engineSlot1() = 0;
    virtual int32_t engineSlot2() = 0;
    virtual int32_t engineSlot3() = 0;
    virtual int32_t engineSlot4() = 0;
    virtual int32_t engineSlot5() = 0;
    virtual int32_t engineSlot6() = 0;
    virtual int32_t engineSlot7() = 0;
    virtual int32_t engineSlot8() = 0;
    virtual int32_t engineSlot9() = 0;
    virtual int32_t engineSlot10() = 0;
    virtual int32_t engineSlot11() = 0;
    virtual int32_t engineSlot12() = 0;
    virtual int32_t engineSlot13() = 0;
    virtual int32_t engineSlot14() = 0;
    /// Slot 15: shows a script error to the user; `flags` is 0.
    virtual void reportScriptError(const KorWString& message, int32_t flags) = 0;
};
