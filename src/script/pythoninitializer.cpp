// pythoninitializer.cpp - registers "Python/Output String", "Python/Error
// String" and "Python/Redirect Output" with the host's data store.
#include "script/pythoninitializer.h"

#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"

void PythonInitializer::initialize() {
    SPtr<IDataStore> store;
    store.acquire();
    // Without a data store there is nowhere to publish output to.
    if (!store) return;
    store->beginGroup("Python");
    store->registerStringState(KorCString(KorCString::Borrow, "Python/Output String"), 1024,
                               emptyWString(), 0);
    store->registerStringState(KorCString(KorCString::Borrow, "Python/Error String"), 1024,
                               emptyWString(), 0);
    store->registerIntState(KorCString(KorCString::Borrow, "Python/Redirect Output"), 1, 0, 1, 0);
}

void PythonInitializer::queryInterface(const char* name, void** out, bool) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        list->addName("PythonInitializer", 1);
        list->addName("IKorInitializer", 0);
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "PythonInitializer"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
    else if (korNameIs(name, "IKorInitializer"))
        *out = static_cast<IKorInitializer*>(this);
}
