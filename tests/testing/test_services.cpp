// test_services.cpp - the provider and assertion recorder of a layer's tests.
#include "testing/test_services.h"

#include <new>
#include <string_view>

#include "testing/service_offer.h"

namespace kortest {

void AssertRecorder::onAssert(const char* expression, const char* file, int32_t line) {
    reports_.push_back({expression ? expression : "", file ? file : "", line});
}

int TestProvider::getServiceCalls(const std::string& name) const {
    auto found = lookups_.find(name);
    return found == lookups_.end() ? 0 : found->second;
}

int32_t TestProvider::getService(const KorCString& name, void** out) {
    const std::string_view key = name.c_str();
    auto counted = lookups_.find(key);
    if (counted != lookups_.end()) {
        ++counted->second;
    } else {
        try {
            lookups_.emplace(std::string(key), 1);
        } catch (const std::bad_alloc&) {
        }
    }
    return KorKitServiceProvider::getService(name, out);
}

void TestProvider::incRef(int32_t* count) {
    ++incRefCalls_;
    KorKitServiceProvider::incRef(count);
}

bool TestProvider::decRef(int32_t* count) {
    ++decRefCalls_;
    return KorKitServiceProvider::decRef(count);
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
        provider_->setService("IKorAssertHandlerCB", asserts_);
    else
        provider_->removeService("IKorAssertHandlerCB");
}

}  // namespace kortest

namespace kortest {

void offerService(const std::string& name, IKorUnknown* service) {
    TestServices::instance().provider().setService(name, service);
}

}  // namespace kortest
