// iscripttransaction.h - a script run as one step the host can undo.
#pragma once

#include "kor/korobject.h"

/// Optional: brackets each run so that a failed one can leave the model as
/// it was. Used only while the data store's "Scripting/RollBackFailedRuns"
/// is 1 (read at the start of each run): every run that no other run
/// encloses (runFile, runString, runFileWithArguments; not a run a script
/// starts through a host command, which belongs to the enclosing one) calls
/// begin() before the script's first statement, then commit() when the run
/// succeeded, or rollback() when it failed: an error, an exit with a code
/// other than 0 or None, an interrupt or a time limit that ended it (a
/// script that catches KeyboardInterrupt and ends well succeeds). A host
/// maps the pair to one undo step per script. Every call comes on the
/// interpreter's thread, holding the Python runtime's lock; a host command
/// a script's own thread makes between begin() and the end belongs to the
/// run. Without the service, or with the setting off, runs are not
/// bracketed.
class IScriptTransaction : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptTransaction";
    /// Slot 0: a run begins; what changes from now on belongs to it. False
    /// when the host cannot keep it: the run goes on, and neither commit()
    /// nor rollback() follows.
    virtual bool begin() = 0;
    /// Slot 1: the run succeeded: its changes stay, as one step.
    virtual void commit() = 0;
    /// Slot 2: the run failed: the model goes back to what it was at begin().
    virtual void rollback() = 0;
};
