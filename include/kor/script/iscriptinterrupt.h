// iscriptinterrupt.h - stopping a running script from outside it.
//
// The script interpreter offers this interface beside its others; a host
// finds it with the interpreter's queryInterface("IScriptInterrupt"). It is
// meant for a host's Ctrl-C handler, a watchdog thread or a Stop button.
#pragma once

#include "kor/korobject.h"

class IScriptInterrupt : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptInterrupt";
    /// Slot 0: asks the running script to stop. Safe from any thread and
    /// from a signal handler; it never blocks. The script raises
    /// KeyboardInterrupt at its next bytecode boundary (a script waiting in
    /// sleep, select or a read of a pipe is woken first); each script of a
    /// nested run gets it once, innermost first, and its run ends with a
    /// negative status and the traceback reported, as after any error.
    /// Returns false, and the request is dropped, when no script is running:
    /// it never reaches a later run.
    virtual bool interruptScript() = 0;
};
