// host_services.cpp - the host's tests offer services in the reference host.
#include "korhost.h"
#include "testing/service_offer.h"

namespace kortest {

void offerService(const std::string& name, IKorUnknown* service) {
    HostApplication::instance().provider().offer(name, service);
}

}  // namespace kortest
