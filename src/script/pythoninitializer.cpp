// pythoninitializer.cpp - registers "Python/Output String", "Python/Error
// String" and "Python/Redirect Output" with the host's data store.
#include "script/pythoninitializer.h"

#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/kordatakeys.h"

void PythonInitializer::initialize() {
    SPtr<IDataStore> store;
    store.acquire();
    // Without a data store there is nowhere to publish output to.
    if (!store) return;
    store->beginGroup("Python");
    store->registerStringState(KorCString(KorCString::Borrow, korkey::kOutputString), 1024, emptyWString(), 0);
    store->registerStringState(KorCString(KorCString::Borrow, korkey::kErrorString), 1024, emptyWString(), 0);
    store->registerIntState(KorCString(KorCString::Borrow, korkey::kRedirectOutput), 1, 0, 1, 0);
}

void PythonInitializer::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {kKorPythonInitializerClassName, this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IKorInitializer", static_cast<IKorInitializer*>(this), KorListing::kInterface},
                   });
}
