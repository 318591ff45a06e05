// service_provider.h - the reference host's service provider: the kit's
// registry provider, with the lookups and the reference counting it does
// counted for the tests.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "kor/kit/korkitprovider.h"

class HostServiceProvider : public KorKitServiceProvider {
public:
    /// Offers `service` under `name` (taking a reference); null removes it.
    void setService(const std::string& name, IKorUnknown* service) { offer(name, service); }
    void removeService(const std::string& name) { withdraw(name); }
    void clearServices() { clear(); }
    bool hasService(const std::string& name) const { return offers(name); }

    int incRefCalls() const { return incRefCalls_; }
    int decRefCalls() const { return decRefCalls_; }
    int getServiceCalls(const std::string& name) const;

    int32_t getService(const KorCString& name, void** out) override;
    void incRef(int32_t* count) override;
    bool decRef(int32_t* count) override;

private:
    std::map<std::string, int, std::less<>> lookups_;
    int incRefCalls_ = 0;
    int decRefCalls_ = 0;
};
