// service_provider.h - the reference host's service provider: services by
// interface name from a table that tests fill and empty, and reference
// counting that the host really does (and counts).
//
// The library looks services up on hot paths (every parameter record saved
// or loaded asks for its tag service), so a lookup costs no allocation: one
// table entry per name ever asked for or offered, found without building a
// key, the last one found checked first, and the service's answer for its
// own name kept with it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "kor/korserviceprovider.h"

class HostServiceProvider : public virtual IKorServiceProvider {
public:
    HostServiceProvider() = default;
    ~HostServiceProvider() override;

    /// Offers `service` under `name` (taking a reference); null removes it.
    void setService(const std::string& name, IKorUnknown* service);
    void removeService(const std::string& name) { setService(name, nullptr); }
    void clearServices();
    bool hasService(const std::string& name) const;

    void setTestAnswer(char answer) { testAnswer_ = answer; }

    int incRefCalls() const { return incRefCalls_; }
    int decRefCalls() const { return decRefCalls_; }
    int getServiceCalls(const std::string& name) const;

    int32_t reservedSlot0() override { return 0; }
    int32_t reservedSlot1() override { return 0; }
    int32_t reservedSlot2() override { return 0; }
    int32_t reservedSlot3() override { return 0; }
    int32_t reservedSlot4() override { return 0; }
    int32_t reservedSlot5() override { return 0; }
    int32_t getService(const KorCString& name, void** out) override;
    int32_t reservedSlot7() override { return 0; }
    int32_t reservedSlot8() override { return 0; }
    char testQuery() override { return testAnswer_; }
    void incRef(int32_t* count) override;
    bool decRef(int32_t* count) override;

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostServiceProvider"; }

private:
    struct Entry {
        IKorUnknown* service = nullptr;  // one reference held; null when not offered
        void* answer = nullptr;          // the service's queryInterface for the name
        bool answered = false;           // answer asked for since the service was set
        int lookups = 0;
    };
    // Looked up by the caller's text as it is: a lookup takes no heap block
    // for a name seen before, since the plug-in asks for its memory manager
    // when memory runs short.
    using Table = std::map<std::string, Entry, std::less<>>;

    /// The entry for `name`, or end() when there is none.
    Table::iterator find(const char* name);

    // Entries are never erased before destruction, so `last_` stays valid.
    Table table_;
    Table::iterator last_ = table_.end();
    char testAnswer_ = 'k';
    int incRefCalls_ = 0;
    int decRefCalls_ = 0;
};
