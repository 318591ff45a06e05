// korserviceprovider.h - the host's service provider.
#pragma once

#include <cstdint>

#include "kor/korobject.h"

/// The host's provider of services and reference counting. Only slots 6, 9,
/// 10 and 11 are used by plug-ins; the others keep their places (the kit's
/// KorKitServiceProviderSlots answers them). The plug-in keeps the provider
/// without a reference from setServiceProvider until the host has released
/// its last component and interpreter, or sets another provider (or null):
/// then it gives back its held services through it and forgets it. The
/// provider and its services must outlive that release, not the library:
/// neither dlclose nor the process's exit handlers call it. Called on
/// whichever thread runs the plug-in, one at a time
/// (services/iscriptengine.h).
class IKorServiceProvider : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IKorServiceProvider";

    virtual int32_t reservedSlot0() = 0;
    virtual int32_t reservedSlot1() = 0;
    virtual int32_t reservedSlot2() = 0;
    virtual int32_t reservedSlot3() = 0;
    virtual int32_t reservedSlot4() = 0;
    virtual int32_t reservedSlot5() = 0;
    /// Slot 6: the service whose interface is called `name`, or null in `*out`;
    /// `*out` is that interface part of the service, with no reference added
    /// (the caller takes one). Non-zero status when found.
    virtual int32_t getService(const KorCString& name, void** out) = 0;
    virtual int32_t reservedSlot7() = 0;
    virtual int32_t reservedSlot8() = 0;
    /// Slot 9: one character, for the component's test hook.
    virtual char testQuery() = 0;
    /// Slot 10: increments the count at `count` (an object's own count: the
    /// plug-in reads it back with refCount()).
    virtual void incRef(int32_t* count) = 0;
    /// Slot 11: decrements the count at `count`; true when it reached zero,
    /// upon which the object destroys itself.
    virtual bool decRef(int32_t* count) = 0;
};
