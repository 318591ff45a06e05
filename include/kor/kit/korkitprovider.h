// korkitprovider.h - the host kit's service provider: services offered by
// name in a registry, reference counts kept in place.
//
// The provider holds one reference on every service it offers and gives it
// back when the service is withdrawn or the provider is destroyed. Hand it
// to the component (IKorComponent::setServiceProvider) and to the host's own
// copy of the runtime (korSetServiceProvider) before anything is counted.
// The plug-in keeps the provider pointer until it is unloaded: the provider
// and every service must outlive the plug-in's library. Not thread-safe:
// calls come from one thread at a time, as everything of the plug-in does.
#pragma once

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "kor/kit/korkitobject.h"
#include "kor/kit/korkitslots.h"

class KorKitServiceProvider : public KorKitObject<KorKitServiceProvider, IKorServiceProvider>,
                              public KorKitServiceProviderSlots {
public:
    static constexpr const char* kClassName = "KorKitServiceProvider";

    KorKitServiceProvider() = default;
    KorKitServiceProvider(const KorKitServiceProvider&) = delete;
    KorKitServiceProvider& operator=(const KorKitServiceProvider&) = delete;
    ~KorKitServiceProvider() override { clear(); }

    /// Offers `service` under the interface name `name`, taking a reference;
    /// replaces (and releases) an earlier one; null withdraws the name.
    void offer(const std::string& name, IKorUnknown* service) {
        if (service) service->addRef();
        auto found = services_.find(name);
        if (found != services_.end()) {
            IKorUnknown* old = found->second;
            services_.erase(found);
            old->release();
        }
        if (service) services_[name] = service;
    }
    /// Offers `service` under its interface I's lookup name.
    template <typename I>
    void offer(I* service) {
        offer(I::lookupName, service ? static_cast<IKorUnknown*>(service) : nullptr);
    }
    void withdraw(const std::string& name) { offer(name, nullptr); }
    /// Releases every service.
    void clear() {
        while (!services_.empty()) withdraw(services_.begin()->first);
    }
    bool offers(std::string_view name) const { return services_.find(name) != services_.end(); }

    /// Slot 6: the interface `name` of the service offered under that name;
    /// 1 when found, 0 (and null) otherwise. Adds no reference, and takes no
    /// memory: the plug-in looks services up when memory has run out.
    int32_t getService(const KorCString& name, void** out) override {
        *out = nullptr;
        auto found = services_.find(std::string_view(name.c_str()));
        if (found == services_.end()) return 0;
        found->second->queryInterface(found->first.c_str(), out);
        return *out ? 1 : 0;
    }
    /// Slot 9: the character the component's test hook reports.
    char testQuery() override { return testAnswer_; }
    void setTestAnswer(char answer) { testAnswer_ = answer; }
    /// Slots 10 and 11: the count lives in the object; changed in place.
    void incRef(int32_t* count) override { ++*count; }
    bool decRef(int32_t* count) override { return --*count == 0; }

private:
    std::map<std::string, IKorUnknown*, std::less<>> services_;
    char testAnswer_ = 'k';
};

/// The provider with every lookup (by name), incRef and decRef counted, for
/// a host or a test that checks how the runtime uses its provider.
class KorKitCountingProvider : public KorKitServiceProvider {
public:
    int getServiceCalls(std::string_view name) const {
        auto found = lookups_.find(name);
        return found == lookups_.end() ? 0 : found->second;
    }
    int incRefCalls() const { return incRefCalls_; }
    int decRefCalls() const { return decRefCalls_; }

    /// A lookup that cannot be counted (no memory for a name seen the first
    /// time) is still answered.
    int32_t getService(const KorCString& name, void** out) override {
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
    void incRef(int32_t* count) override {
        ++incRefCalls_;
        KorKitServiceProvider::incRef(count);
    }
    bool decRef(int32_t* count) override {
        ++decRefCalls_;
        return KorKitServiceProvider::decRef(count);
    }

private:
    std::map<std::string, int, std::less<>> lookups_;
    int incRefCalls_ = 0;
    int decRefCalls_ = 0;
};
