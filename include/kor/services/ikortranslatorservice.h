// ikortranslatorservice.h - gives each component its translator.
#pragma once

#include "kor/korid.h"
#include "kor/korobject.h"

class IKorTranslator;

class IKorTranslatorService : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorTranslatorService";
    /// Slot 0: the host's default translator.
    virtual IKorTranslator* defaultTranslator() = 0;
    /// Slot 1: the translator of the component `componentID`, or null.
    virtual IKorTranslator* translatorFor(const KorID& componentID) = 0;
};
