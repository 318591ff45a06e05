// classfactory.cpp - the class table and its one enumeration cursor.
#include "framework/classfactory.h"

namespace {

// One cursor for the whole process, replaced by every firstClass.
struct EnumerationCursor {
    const KorClassTable* table = nullptr;
    const KorClassTable::Node* current = nullptr;
    KorID key;
    KorItemFactory* value = nullptr;
};

EnumerationCursor* gCursor = nullptr;
// The table and the factory start as plain null pointers and are made on first use, because item
// factories register while the library loads, when no construction order between source files can
// be relied on.
KorClassTable* gClassTable = nullptr;
KorDefaultClassFactory* gClassFactory = nullptr;

// Moves the cursor to `node` and copies its key out. At the end `node` is null: `id` keeps its old
// value, and the null `current` makes later nextClass calls return false until a new firstClass.
bool settle(EnumerationCursor* cursor, const KorClassTable::Node* node, KorID& id) {
    cursor->current = node;
    if (!node) return false;
    cursor->key = node->key;
    cursor->value = node->value;
    id = node->key;
    return true;
}

}  // namespace

KorClassTable& KorDefaultClassFactory::table() {
    if (!gClassTable) gClassTable = new KorClassTable(nextPrime(99));
    return *gClassTable;
}

KorDefaultClassFactory* defaultClassFactory() {
    if (!gClassFactory) {
        KorDefaultClassFactory::table();
        gClassFactory = new KorDefaultClassFactory();
    }
    return gClassFactory;
}

int32_t KorDefaultClassFactory::createInstance(const KorID& classID, IKorUnknown** out) {
    // For an unknown ID the result is 0 and `*out` is not written, so a caller must test the
    // returned kind before using it.
    const KorClassTable::Node* node = table().find(classID);
    if (!node || !node->value) return 0;
    int32_t kind = 0;
    *out = node->value->create(&kind);
    return kind;
}

int32_t KorDefaultClassFactory::classCount() { return static_cast<int32_t>(table().count()); }

bool KorDefaultClassFactory::firstClass(KorID& id) {
    delete gCursor;
    gCursor = new EnumerationCursor();
    gCursor->table = &table();
    return settle(gCursor, table().first(), id);
}

bool KorDefaultClassFactory::nextClass(KorID& id) {
    // Without a firstClass there is no cursor to move.
    if (!gCursor || !gCursor->current) return false;
    return settle(gCursor, gCursor->table->next(gCursor->current), id);
}

const char* KorDefaultClassFactory::classNameOf(const KorID& classID) {
    const KorClassTable::Node* node = table().find(classID);
    return node && node->value ? node->value->itemClassName() : nullptr;
}

void korFreeClassCursor() {
    delete gCursor;
    gCursor = nullptr;
}

void korFreeClassFactory() {
    // The cursor goes first since it points into the table. Nulling the pointers lets a later call
    // build them anew, but the new table is empty until item factories register again.
    korFreeClassCursor();
    delete gClassFactory;
    gClassFactory = nullptr;
    delete gClassTable;
    gClassTable = nullptr;
}

void registerItemFactory(IKorClassFactory*, KorItemFactory* itemFactory) {
    if (!itemFactory) return;
    KorDefaultClassFactory::table().findOrInsert(itemFactory->classID()) = itemFactory;
}
