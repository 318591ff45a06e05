// assert_recorder.h - the host's assertion handler: records every report.
#pragma once

#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/services/ikorasserthandlercb.h"

// Copies each assertion's texts into owned strings, a null one as empty, and appends them in order
// of arrival until clear().
struct HostAssertReport {
    std::string expression;
    std::string file;
    int line;
};

class HostAssertRecorder : public KorKitObject<HostAssertRecorder, IKorAssertHandlerCB> {
public:
    static constexpr const char* kClassName = "HostAssertRecorder";
    void onAssert(const char* expression, const char* file, int32_t line) override;

    // Refers to the live list, so a later onAssert() or clear() can invalidate references to its
    // elements.
    const std::vector<HostAssertReport>& reports() const { return reports_; }
    void clear() { reports_.clear(); }

private:
    std::vector<HostAssertReport> reports_;
};
