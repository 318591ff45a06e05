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
#include "kor/korserviceprovider.h"
#include "kor/services/ikorasserthandlercb.h"

namespace kortest {

struct AssertReport {
    std::string expression;
    std::string file;
    int line;
};

class AssertRecorder : public KorKitObject<AssertRecorder, IKorAssertHandlerCB> {
public:
    static constexpr const char* kClassName = "kortest::AssertRecorder";
    void onAssert(const char* expression, const char* file, int32_t line) override;

    const std::vector<AssertReport>& reports() const { return reports_; }
    void clear() { reports_.clear(); }

private:
    std::vector<AssertReport> reports_;
};

/// Services by name, each held with one reference; every lookup, incRef and
/// decRef counted.
class TestProvider : public KorKitObject<TestProvider, IKorServiceProvider> {
public:
    static constexpr const char* kClassName = "kortest::TestProvider";
    TestProvider() = default;
    TestProvider(const TestProvider&) = delete;
    TestProvider& operator=(const TestProvider&) = delete;
    ~TestProvider() override { clearServices(); }

    /// Offers `service` under `name` (taking a reference, giving back the
    /// one of an earlier service of that name); null removes the name.
    void setService(const std::string& name, IKorUnknown* service);
    void removeService(const std::string& name) { setService(name, nullptr); }
    void clearServices();
    bool hasService(const std::string& name) const { return services_.count(name) != 0; }

    int getServiceCalls(const std::string& name) const;
    int incRefCalls() const { return incRefCalls_; }
    int decRefCalls() const { return decRefCalls_; }

    /// The interface `name` of the service offered under it: 1, or 0 and null.
    /// A lookup that cannot be counted (no memory) is still answered.
    int32_t getService(const KorCString& name, void** out) override;
    void incRef(int32_t* count) override;
    bool decRef(int32_t* count) override;
    char testQuery() override { return 'k'; }
    int32_t reservedSlot0() override { return 0; }
    int32_t reservedSlot1() override { return 0; }
    int32_t reservedSlot2() override { return 0; }
    int32_t reservedSlot3() override { return 0; }
    int32_t reservedSlot4() override { return 0; }
    int32_t reservedSlot5() override { return 0; }
    int32_t reservedSlot7() override { return 0; }
    int32_t reservedSlot8() override { return 0; }

private:
    std::map<std::string, IKorUnknown*, std::less<>> services_;
    std::map<std::string, int, std::less<>> lookups_;
    int incRefCalls_ = 0;
    int decRefCalls_ = 0;
};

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
