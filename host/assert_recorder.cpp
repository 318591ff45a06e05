// assert_recorder.cpp - records assertion reports for tests and korhost.
#include "assert_recorder.h"

void HostAssertRecorder::onAssert(const char* expression, const char* file, int32_t line) {
    reports_.push_back({expression ? expression : "", file ? file : "", line});
}
