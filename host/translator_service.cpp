// translator_service.cpp - the host's prefixing translator and its service.
#include "translator_service.h"

bool HostPrefixTranslator::lookup(const char* message, KorWString& out) {
    // Widened byte by byte like the trivial translator, so only the prefix
    // tells the two apart.
    out = KorWString(prefix_.c_str());
    out.append(KorWString(message));
    return true;
}

void HostPrefixTranslator::queryInterface(const char* name, void** out, bool flag) {
    if (korAnswerQuery(name, out,
                       {
                           {"HostPrefixTranslator", this, KorListing::kClass},
                           {"IKorTranslator", static_cast<IKorTranslator*>(this), KorListing::kInterface},
                       }))
        return;
    KorTrivialTranslator::queryInterface(name, out, flag);
}

HostTranslatorService::HostTranslatorService(const std::string& prefix)
    : translator_(new HostPrefixTranslator(prefix)) {
    translator_->addRef();
}

HostTranslatorService::~HostTranslatorService() { translator_->release(); }

IKorTranslator* HostTranslatorService::translatorFor(const KorID& componentID) {
    ++requests_;
    lastComponentID_ = componentID;
    if (answersNone_) return nullptr;
    IKorTranslator* answer = translator_;
    return answer;
}
