// ikordirservice.h - the host's folders by key ("exe", "macros", "temp").
#pragma once

#include "kor/korcstring.h"
#include "kor/korobject.h"

class KorWString;

/// Optional. The interpreter asks for "exe" once, when it first starts (the
/// folder holding "pyscripts"); the path helpers look the service up at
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
