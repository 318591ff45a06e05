// service_provider.cpp - the reference host's service table and counting.
#include "service_provider.h"

#include <cstring>
#include <new>
#include <string_view>

HostServiceProvider::~HostServiceProvider() { clearServices(); }

HostServiceProvider::Table::iterator HostServiceProvider::find(const char* name) {
    if (last_ != table_.end() && std::strcmp(last_->first.c_str(), name) == 0) return last_;
    auto found = table_.find(std::string_view(name));
    if (found != table_.end()) last_ = found;
    return found;
}

void HostServiceProvider::setService(const std::string& name, IKorUnknown* service) {
    if (service) service->addRef();
    auto found = find(name.c_str());
    if (found == table_.end()) {
        if (!service) return;
        found = last_ = table_.emplace(name, Entry{}).first;
    }
    Entry& entry = found->second;
    IKorUnknown* old = entry.service;
    entry.service = service;
    entry.answer = nullptr;
    entry.answered = false;
    if (old) old->release();
}

void HostServiceProvider::clearServices() {
    for (auto& [name, entry] : table_)
        if (entry.service) removeService(name);
}

bool HostServiceProvider::hasService(const std::string& name) const {
    auto found = table_.find(name);
    return found != table_.end() && found->second.service;
}

int HostServiceProvider::getServiceCalls(const std::string& name) const {
    auto found = table_.find(name);
    return found == table_.end() ? 0 : found->second.lookups;
}

int32_t HostServiceProvider::getService(const KorCString& name, void** out) {
    *out = nullptr;
    const char* key = name.c_str();
    auto found = find(key);
    if (found == table_.end()) {
        // Not offered. The count is for tests; a lookup that cannot be
        // counted (no memory for a name seen the first time) is still served.
        try {
            last_ = table_.emplace(key, Entry{}).first;
            last_->second.lookups = 1;
        } catch (const std::bad_alloc&) {
        }
        return 0;
    }
    Entry& entry = found->second;
    ++entry.lookups;
    if (!entry.service) return 0;
    // The caller wants the interface part named by the lookup name; a
    // service answers that the same way for as long as it is offered.
    if (!entry.answered) {
        entry.service->queryInterface(found->first.c_str(), &entry.answer);
        entry.answered = true;
    }
    *out = entry.answer;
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
