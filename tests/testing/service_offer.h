// service_offer.h - a service offered to the runtime of the test program
// for the length of one scope.
//
// Where the service goes depends on the program: a layer's tests offer it
// in their test services (test_services.cpp), the host's tests in the
// reference host (host_services.cpp). Each program links one of the two.
#pragma once

#include <string>

#include "kor/korobject.h"

namespace kortest {

/// Offers `service` under `name` (taking a reference); null withdraws it.
void offerService(const std::string& name, IKorUnknown* service);

class ScopedService {
public:
    ScopedService(const char* name, IKorUnknown* service) : name_(name) { offerService(name_, service); }
    ~ScopedService() { offerService(name_, nullptr); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    std::string name_;
};

}  // namespace kortest
