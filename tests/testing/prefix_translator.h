// prefix_translator.h - a translator service for the text layer's tests: its
// translator prefixes every message, so that a test can tell a host's
// translation from the trivial one, and it counts what it is asked.
#pragma once

#include <string>

#include "kor/kit/korkitobject.h"
#include "kor/korid.h"
#include "kor/kortranslate.h"
#include "kor/services/ikortranslatorservice.h"

namespace kortest {

/// Prefixes each message and fills placeholders like the trivial translator.
class PrefixTranslator : public KorTrivialTranslator {
public:
    explicit PrefixTranslator(const std::string& prefix) : prefix_(prefix) {}

    bool lookup(const char* message, KorWString& out) override {
        // Widened byte by byte like the trivial translator, so only the
        // prefix tells the two apart.
        out = KorWString(prefix_.c_str());
        out.append(KorWString(message));
        return true;
    }
    bool isActive() override { return true; }

    void queryInterface(const char* name, void** out, bool flag = false) override {
        if (korAnswerQuery(name, out,
                           {
                               {"PrefixTranslator", this, KorListing::kClass},
                               {"IKorTranslator", static_cast<IKorTranslator*>(this), KorListing::kInterface},
                           }))
            return;
        KorTrivialTranslator::queryInterface(name, out, flag);
    }
    const char* className() const override { return "PrefixTranslator"; }

private:
    std::string prefix_;
};

class PrefixTranslatorService : public KorKitObject<PrefixTranslatorService, IKorTranslatorService> {
public:
    static constexpr const char* kClassName = "PrefixTranslatorService";
    explicit PrefixTranslatorService(const std::string& prefix = "[host] ")
        : translator_(new PrefixTranslator(prefix)) {
        translator_->addRef();
    }
    ~PrefixTranslatorService() override { translator_->release(); }
    PrefixTranslatorService(const PrefixTranslatorService&) = delete;
    PrefixTranslatorService& operator=(const PrefixTranslatorService&) = delete;

    IKorTranslator* defaultTranslator() override { return translator_; }
    /// The prefixing translator for any component, or null while answering
    /// none; remembers the identifier asked for.
    IKorTranslator* translatorFor(const KorID& componentID) override {
        ++requests_;
        lastComponentID_ = componentID;
        if (answersNone_) return nullptr;
        // Converted outside a conditional: GCC's sanitizer builds take the
        // virtual-base conversion of a null branch for an unset value.
        IKorTranslator* answer = translator_;
        return answer;
    }

    void setAnswersNone(bool none) { answersNone_ = none; }
    const KorID& lastComponentID() const { return lastComponentID_; }
    int translatorRequests() const { return requests_; }
    PrefixTranslator* translator() const { return translator_; }

private:
    PrefixTranslator* translator_;
    bool answersNone_ = false;
    KorID lastComponentID_;
    int requests_ = 0;
};

}  // namespace kortest
