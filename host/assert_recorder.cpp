// assert_recorder.cpp - records assertion reports for tests and korhost.
#include "assert_recorder.h"

void HostAssertRecorder::onAssert(const char* expression, const char* file, int32_t line) {
    reports_.push_back({expression ? expression : "", file ? file : "", line});
}

void HostAssertRecorder::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out, {
        {"HostAssertRecorder", this, KorListing::kClass},
        {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
        {"IKorAssertHandlerCB", static_cast<IKorAssertHandlerCB*>(this), KorListing::kInterface},
    });
}
