// translator_service.h - the reference host's "IKorTranslatorService", with
// a translator that prefixes every message so that tests can tell the host's
// translations from the plug-in's trivial ones.
#pragma once

#include <string>

#include "kor/kit/korkitobject.h"
#include "kor/korid.h"
#include "kor/kortranslate.h"
#include "kor/services/ikortranslatorservice.h"

/// Prefixes each message and fills placeholders like the trivial translator.
class HostPrefixTranslator : public KorTrivialTranslator {
public:
    explicit HostPrefixTranslator(const std::string& prefix) : prefix_(prefix) {}

    bool lookup(const char* message, KorWString& out) override;
    bool isActive() override { return true; }

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostPrefixTranslator"; }

private:
    std::string prefix_;
};

class HostTranslatorService : public KorKitObject<HostTranslatorService, IKorTranslatorService> {
public:
    static constexpr const char* kClassName = "HostTranslatorService";
    explicit HostTranslatorService(const std::string& prefix = "[host] ");
    ~HostTranslatorService() override;
    HostTranslatorService(const HostTranslatorService&) = delete;
    HostTranslatorService& operator=(const HostTranslatorService&) = delete;

    IKorTranslator* defaultTranslator() override { return translator_; }
    /// The prefixing translator for any component, or null while answering
    /// none; remembers the identifier asked for.
    IKorTranslator* translatorFor(const KorID& componentID) override;

    void setAnswersNone(bool none) { answersNone_ = none; }
    const KorID& lastComponentID() const { return lastComponentID_; }
    int translatorRequests() const { return requests_; }
    HostPrefixTranslator* translator() const { return translator_; }

private:
    HostPrefixTranslator* translator_;
    bool answersNone_ = false;
    KorID lastComponentID_;
    int requests_ = 0;
};
