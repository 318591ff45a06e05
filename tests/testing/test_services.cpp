// test_services.cpp - the provider and assertion recorder of a layer's tests.
#include "testing/test_services.h"

#include <new>
#include <string_view>

#include "testing/service_offer.h"

namespace kortest {

void AssertRecorder::onAssert(const char* expression, const char* file, int32_t line) {
    reports_.push_back({expression ? expression : "", file ? file : "", line});
}

TestServices& TestServices::instance() {
    static TestServices* services = new TestServices();
    return *services;
}

TestServices::TestServices() : provider_(new TestProvider()), asserts_(new AssertRecorder()) {
    // Counted through the provider from the start, as objects of a host's
    // own copy of the runtime are.
    korSetServiceProvider(provider_);
    provider_->addRef();
    asserts_->addRef();
    setAssertHandlerOffered(true);
}

void TestServices::setAssertHandlerOffered(bool offered) {
    if (offered)
        provider_->offer("IKorAssertHandlerCB", asserts_);
    else
        provider_->withdraw("IKorAssertHandlerCB");
}

}  // namespace kortest

namespace kortest {

void offerService(const std::string& name, IKorUnknown* service) {
    TestServices::instance().provider().offer(name, service);
}

}  // namespace kortest
