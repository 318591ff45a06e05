// classfactory.h - the component's one class factory: a table from class ID
// to item factory, filled by the item factories while the library loads.
#pragma once

#include "framework/itemfactory.h"
#include "kor/korclassfactory.h"
#include "kor/korhashmap.h"

using KorClassTable = KorHashMap<KorID, KorID::HashFunc, KorItemFactory*>;

class KorDefaultClassFactory : public IKorClassFactory {
public:
    int32_t createInstance(const KorID& classID, IKorUnknown** out) override;
    int32_t classCount() override;
    bool firstClass(KorID& id) override;
    bool nextClass(KorID& id) override;
    const char* classNameOf(const KorID& classID) override;

    /// The table itself (for the registration and for tests).
    static KorClassTable& table();
};

/// The one class factory, made with its table on the first call; freed only
/// when the plug-in is unloaded after the host released everything.
KorDefaultClassFactory* defaultClassFactory();

/// Enters `itemFactory` under its class ID; a later one with the same ID
/// replaces the earlier.
void registerItemFactory(IKorClassFactory* classFactory, KorItemFactory* itemFactory);

/// Unload step: frees the enumeration cursor of the last firstClass.
void korFreeClassCursor();
/// Unload step: frees the cursor, the class factory and its table (the item
/// factories in it are statics of their own).
void korFreeClassFactory();
