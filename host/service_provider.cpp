// service_provider.cpp - the counts of the reference host's provider.
#include "service_provider.h"

#include <new>

int HostServiceProvider::getServiceCalls(const std::string& name) const {
    auto found = lookups_.find(name);
    return found == lookups_.end() ? 0 : found->second;
}

int32_t HostServiceProvider::getService(const KorCString& name, void** out) {
    const std::string_view key = name.c_str();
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
    return KorKitServiceProvider::getService(name, out);
}

void HostServiceProvider::incRef(int32_t* count) {
    ++incRefCalls_;
    KorKitServiceProvider::incRef(count);
}

bool HostServiceProvider::decRef(int32_t* count) {
    ++decRefCalls_;
    return KorKitServiceProvider::decRef(count);
}
