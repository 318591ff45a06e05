// korptr.h - holders of one reference: IPtr for any interface, SPtr for host
// services found by their lookup name.
//
// Every interface declares `static constexpr const char* lookupName`, its
// type name without namespace, which SPtr hands to the service provider.
#pragma once

#include <cstdint>

#include "kor/korobject.h"
#include "kor/korserviceprovider.h"

template <typename I, typename U = IKorUnknown>
class IPtr {
public:
    IPtr() = default;
    /// Takes a reference on `p` (when not null).
    explicit IPtr(I* p) { reset(p); }
    IPtr(const IPtr& other) { reset(other.iface_); }
    IPtr& operator=(const IPtr& other) {
        if (this != &other) reset(other.iface_);
        return *this;
    }
    virtual ~IPtr() { reset(); }

    /// Releases the held reference and takes one on `p`.
    void reset(I* p = nullptr) {
        if (p) static_cast<U*>(p)->addRef();
        if (unknown_) unknown_->release();
        iface_ = p;
        unknown_ = p ? static_cast<U*>(p) : nullptr;
    }

    I* get() const { return iface_; }
    I* operator->() const { return iface_; }
    explicit operator bool() const { return iface_ != nullptr; }

protected:
    I* iface_ = nullptr;
    U* unknown_ = nullptr;
};

template <typename I, typename U = IKorUnknown>
class SPtr : public IPtr<I, U> {
public:
    SPtr() = default;

    /// Looks the service up by I's lookup name and takes a reference on what
    /// it finds (releasing what it held first); returns the provider's status
    /// (0 without a provider). The interface pointer is null when the host
    /// does not offer the service.
    int32_t acquire() {
        this->reset();
        KorCString name(KorCString::Borrow, I::lookupName);
        int32_t status = 0;
        void* found = nullptr;
        if (IKorServiceProvider* provider = korServiceProvider()) status = provider->getService(name, &found);
        name.clear();
        if (found) {
            this->iface_ = static_cast<I*>(found);
            this->unknown_ = static_cast<U*>(this->iface_);
            this->unknown_->addRef();
        }
        return status;
    }
};
