// ikortranslatorservice.h - gives each component its translator.
#pragma once

#include "kor/korid.h"
#include "kor/korobject.h"

class IKorTranslator;

/// Optional: asked for the component's translator at the first message, and
/// again at each message until the service is there; when it gives null,
/// a service "IKorTranslator" is taken instead. Without either, messages
/// are shown as written, their bytes widened.
class IKorTranslatorService : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorTranslatorService";
    /// Slot 0: the host's default translator.
    virtual IKorTranslator* defaultTranslator() = 0;
    /// Slot 1: the translator of the component `componentID`, or null; no
    /// reference is added: the plug-in takes one and keeps it until unload.
    virtual IKorTranslator* translatorFor(const KorID& componentID) = 0;
};
