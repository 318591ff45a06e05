// assert_recorder.h - the host's assertion handler: records every report.
#pragma once

#include <string>
#include <vector>

#include "kor/services/ikorasserthandlercb.h"

struct AssertReport {
    std::string expression;
    std::string file;
    int line;
};

class HostAssertRecorder : public virtual IKorAssertHandlerCB {
public:
    void onAssert(const char* expression, const char* file, int32_t line) override;

    const std::vector<AssertReport>& reports() const { return reports_; }
    void clear() { reports_.clear(); }

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostAssertRecorder"; }

private:
    std::vector<AssertReport> reports_;
};
