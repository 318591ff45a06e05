// host_services.cpp - the host's tests offer services in the reference host.
#include "korhost.h"
#include "testing/service_offer.h"

namespace kortest {

void offerService(const std::string& name, IKorUnknown* service) {
    KorHost::instance().provider().setService(name, service);
}

}  // namespace kortest
