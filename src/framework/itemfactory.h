// itemfactory.h - item factories: each knows one class by name and ID and
// makes its objects, either a new one per request or one shared object.
#pragma once

#include <cstdint>

#include "kor/korid.h"
#include "kor/korobject.h"

class KorItemFactory {
public:
    KorItemFactory(const char* className, const KorID& classID) : className_(className), classID_(classID) {}
    virtual ~KorItemFactory() = default;

    /// A new or shared object; `*kind` receives 1 (new) or 2 (shared).
    virtual IKorUnknown* create(int32_t* kind) = 0;
    virtual const char* itemClassName() const { return className_; }
    virtual const char* itemSecondText() const { return secondText_; }

    const KorID& classID() const { return classID_; }

private:
    const char* className_;
    const char* secondText_ = nullptr;
    KorID classID_;
};

/// A new T per request, returned with reference count 0.
template <typename T>
class KorTClassItemFactory : public KorItemFactory {
public:
    using KorItemFactory::KorItemFactory;
    IKorUnknown* create(int32_t* kind) override {
        *kind = 1;
        return static_cast<IKorUnknown*>(new T());
    }
};

/// One shared T, made on the first request; the factory's own reference on
/// it is never given back.
template <typename T>
class KorSingletonTClassItemFactory : public KorItemFactory {
public:
    using KorItemFactory::KorItemFactory;
    IKorUnknown* create(int32_t* kind) override {
        if (!instance_) {
            instance_ = new T();
            static_cast<IKorUnknown*>(instance_)->addRef();
        }
        *kind = 2;
        return static_cast<IKorUnknown*>(instance_);
    }

    /// The shared instance, or null before the first request.
    T* instance() const { return instance_; }

    /// At unload: gives back the factory's own reference when nobody else
    /// holds the instance (which destroys it). False when the host still
    /// holds it; the instance is then left alone.
    bool releaseIfIdle() {
        if (!instance_) return true;
        IKorUnknown* unknown = static_cast<IKorUnknown*>(instance_);
        if (unknown->refCount() > 1) return false;
        instance_ = nullptr;
        unknown->release();
        return true;
    }

private:
    T* instance_ = nullptr;
};
