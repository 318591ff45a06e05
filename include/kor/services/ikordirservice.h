// ikordirservice.h - the host's folders by key ("exe", "macros", "temp").
#pragma once

#include "kor/korcstring.h"
#include "kor/korobject.h"

class KorWString;

class IKorDirService : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorDirService";
    /// Slot 0: the folder for `key` (empty when the key is unknown).
    virtual const KorWString& getDirectory(const KorCString& key) = 0;
};
