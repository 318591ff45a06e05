// ikordirservice.h - the host's folders by key ("exe", "macros", "temp",
// "pythonuser").
#pragma once

#include "kor/korcstring.h"
#include "kor/korobject.h"

class KorWString;

/// Optional. The interpreter asks for "exe" once, when it first starts (the
/// folder holding "pyscripts"), and "pythonuser" when it starts the runtime
/// (the user's own package folder: site.USER_BASE, where pip's --user
/// installs go; empty: no user site); the path helpers look the service up at
/// their first use (a run's "macros") and keep it until the plug-in is
/// unloaded, so a service offered after that is not seen. Without it
/// folders are empty.
class IKorDirService : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorDirService";
    /// Slot 0: the folder for `key` (empty when the key is unknown); the
    /// service keeps the string, which the caller copies before the next call.
    virtual const KorWString& getDirectory(const KorCString& key) = 0;
};
