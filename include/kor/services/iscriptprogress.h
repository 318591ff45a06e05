// iscriptprogress.h - a script's progress shown to the user, who may cancel.
#pragma once

#include "kor/korobject.h"

class KorWString;

/// Optional: what a script reports through korscript.progress(total, text)
/// reaches the user here. Every call comes on a thread of the script's,
/// holding the Python runtime's lock, so calls never overlap; tasks nest (a
/// begin() inside another's begin() and end()) and each begin() is followed
/// by its end(), at the latest when the run that began it ends. Without the
/// service the script's calls do nothing and cost next to nothing.
class IScriptProgress : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptProgress";
    /// Slot 0: a task of `total` steps begins (0 or less: the total is not
    /// known), described by `text` (lent for the call).
    virtual void begin(double total, const KorWString& text) = 0;
    /// Slot 1: `done` steps of the innermost task are done; `text`, when not
    /// null, describes it from now on (lent for the call). False when the
    /// user cancelled: the script gets KeyboardInterrupt at that call.
    virtual bool update(double done, const KorWString* text) = 0;
    /// Slot 2: the innermost task ended. A task that completed reports
    /// update(total) first; one that was cancelled or failed does not.
    virtual void end() = 0;
};
