// service_provider.cpp - the reference host's service table and counting.
#include "service_provider.h"

#include <new>
#include <string_view>

HostServiceProvider::~HostServiceProvider() { clearServices(); }

void HostServiceProvider::setService(const std::string& name, IKorUnknown* service) {
    if (service) service->addRef();
    auto found = services_.find(name);
    if (found != services_.end()) {
        IKorUnknown* old = found->second;
        services_.erase(found);
        old->release();
    }
    if (service) services_[name] = service;
}

void HostServiceProvider::clearServices() {
    while (!services_.empty()) removeService(services_.begin()->first);
}

int HostServiceProvider::getServiceCalls(const std::string& name) const {
    auto found = lookups_.find(name);
    return found == lookups_.end() ? 0 : found->second;
}

int32_t HostServiceProvider::getService(const KorCString& name, void** out) {
    *out = nullptr;
    const std::string_view key = name.c_str() ? name.c_str() : "";
    // The count is for tests; a lookup that cannot be counted (no memory for
    // a name seen the first time) is still served.
    auto counted = lookups_.find(key);
    if (counted != lookups_.end()) {
        ++counted->second;
    } else {
        try {
            lookups_.emplace(std::string(key), 1);
        } catch (const std::bad_alloc&) {
        }
    }
    auto found = services_.find(key);
    if (found == services_.end()) return 0;
    // The caller wants the interface part named by the lookup name.
    found->second->queryInterface(found->first.c_str(), out);
    return *out ? 1 : 0;
}

void HostServiceProvider::incRef(int32_t* count) {
    ++incRefCalls_;
    ++*count;
}

bool HostServiceProvider::decRef(int32_t* count) {
    ++decRefCalls_;
    return --*count == 0;
}

void HostServiceProvider::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out, {
        {"HostServiceProvider", this, KorListing::kClass},
        {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
        {"IKorServiceProvider", static_cast<IKorServiceProvider*>(this), KorListing::kInterface},
    });
}
