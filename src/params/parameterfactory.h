// parameterfactory.h - keyed factories that make parameter classes by name.
//
// Constructing a factory enters it into the library's one registry under its
// name; a later factory under the same name replaces the earlier one. The
// factories are statics; the registry is freed only when the plug-in is
// unloaded after the host released everything (freeRegistry).
#pragma once

#include <new>

#include "kor/korcstring.h"
#include "kor/korhashmap.h"
#include "kor/params/korparameter.h"
#include "kor/params/korparameterclasses.h"

/// The registry's buckets when it is created, before any insertion.
constexpr uint32_t kParameterRegistryBuckets = 17;

template <typename Base, typename Key, typename Hash>
class KorClassItemFactory {
public:
    using Registry = KorHashMap<Key, Hash>;

    explicit KorClassItemFactory(const Key& name) {
        const Key copy(name);
        Registry*& table = registrySlot();
        if (!table) table = new Registry(kParameterRegistryBuckets);
        table->findOrInsert(copy) = this;
    }
    KorClassItemFactory(const KorClassItemFactory&) = delete;
    KorClassItemFactory& operator=(const KorClassItemFactory&) = delete;
    virtual ~KorClassItemFactory() = default;

    /// A new object of the factory's class (reference count 0), or null.
    virtual Base* create() = 0;

    /// Unload step: frees the registry (not the factories).
    static void freeRegistry() {
        delete registrySlot();
        registrySlot() = nullptr;
    }

    /// The registry, or null before the first factory registered.
    static Registry* registry() { return registrySlot(); }
    /// The factory registered under `name`, or null.
    static KorClassItemFactory* find(const Key& name) {
        Registry* table = registrySlot();
        if (!table) return nullptr;
        typename Registry::Node* node = table->find(name);
        return node ? static_cast<KorClassItemFactory*>(node->value) : nullptr;
    }

private:
    static Registry*& registrySlot() {
        static Registry* table = nullptr;
        return table;
    }
};

template <typename Base, typename T, typename Key, typename Hash>
class KorClassItemFactoryImpl : public KorClassItemFactory<Base, Key, Hash> {
public:
    using KorClassItemFactory<Base, Key, Hash>::KorClassItemFactory;
    Base* create() override {
        T* object = new (std::nothrow) T();
        return object ? static_cast<Base*>(object) : nullptr;
    }
};

using KorParameterFactory = KorClassItemFactory<PLXModelFeature::Parameter, KorCString, KorCString::HashFunc>;

/// Sets the qualified names of the ID parameters and registers their
/// factories, once per process; later calls do nothing.
void korRegisterParameterClasses();
/// Unload step: frees the factories and the registry.
void korUnregisterParameterClasses();
