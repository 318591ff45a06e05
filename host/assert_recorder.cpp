// assert_recorder.cpp - records assertion reports for tests and korhost.
#include "assert_recorder.h"

void HostAssertRecorder::onAssert(const char* expression, const char* file, int32_t line) {
    reports_.push_back({expression ? expression : "", file ? file : "", line});
}

void HostAssertRecorder::queryInterface(const char* name, void** out, bool) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        list->addName("HostAssertRecorder", 1);
        list->addName("IKorAssertHandlerCB", 0);
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "HostAssertRecorder"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
    else if (korNameIs(name, "IKorAssertHandlerCB"))
        *out = static_cast<IKorAssertHandlerCB*>(this);
}
