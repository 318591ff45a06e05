// test_services.h - what a layer's tests offer the runtime layers they link,
// in place of a host: a service provider that counts what it is asked and
// an assertion handler that records every report.
//
// One set per process, made on first use and never destroyed: the layers
// keep the provider pointer, and their statics may use it until the process
// ends.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/kit/korkitprovider.h"
#include "kor/services/ikorasserthandlercb.h"

namespace kortest {

struct HostAssertReport {
    std::string expression;
    std::string file;
    int line;
};

class AssertRecorder : public KorKitObject<AssertRecorder, IKorAssertHandlerCB> {
public:
    static constexpr const char* kClassName = "kortest::AssertRecorder";
    void onAssert(const char* expression, const char* file, int32_t line) override;

    const std::vector<HostAssertReport>& reports() const { return reports_; }
    void clear() { reports_.clear(); }

private:
    std::vector<HostAssertReport> reports_;
};

/// The kit's provider, with every lookup, incRef and decRef counted.
using TestProvider = KorKitCountingProvider;

/// The provider handed to the runtime layers of this process
/// (korSetServiceProvider), with the recorder offered as
/// "IKorAssertHandlerCB".
class TestServices {
public:
    static TestServices& instance();

    TestProvider& provider() { return *provider_; }
    AssertRecorder& asserts() { return *asserts_; }
    /// Offers (or withdraws) the recorder as the assertion handler.
    void setAssertHandlerOffered(bool offered);

private:
    TestServices();

    TestProvider* provider_;
    AssertRecorder* asserts_;
};

}  // namespace kortest
