// iscriptengine.h - the host's script engine, as far as plug-ins call it.
//
// Threads. A script may start threads of its own, and a thread may call the
// host's commands while a script runs: the command then executes on that
// thread, not on the one that started the run. It always executes holding
// the Python runtime's global lock, and the interpreter never gives the lock
// up around a command, so no two commands ever run at the same time and a
// command needs no lock of its own against another. A command should not
// wait for another Python thread (it would wait for ever: that thread needs
// the lock the command holds). Between runs the host's thread keeps the
// lock, so the script's threads wait until the next run. A run asked for on
// any thread but the one that made the interpreter is refused with a
// message to reportScriptError and a negative status. The interrupt
// (IScriptInterrupt) may come from any thread.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

class KorWString;

/// Optional, looked up at each report: script errors, refused runs and calls
/// and the plug-in's own reports of a host mistake (a run without
/// "IScriptFactory") are shown through slot 15; without it script errors are
/// dropped and the refusals and reports go to standard error.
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
    /// Slot 15: shows a script error to the user (`message` is lent);
    /// `flags` is 0.
    virtual void reportScriptError(const KorWString& message, int32_t flags) = 0;
};
