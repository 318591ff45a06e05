// host_counted.h - reference counting of the host's own short-lived objects
// in the object itself.
//
// After the provider is set, IKorUnknown counts through the provider, the
// way a plug-in's objects must. Script values, argument lists and arguments
// are the host's: their counts are nobody else's, and each call from a
// script takes and gives back several references, so they count here, in
// the object, without a call through the provider.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

class HostCounted : public virtual IKorUnknown {
public:
    void addRef() override { ++refCount_; }
    void release() override {
        if (--refCount_ == 0) delete this;
    }
    int32_t refCount() const override { return refCount_; }
};
