// plxswapfilename.cpp - the name of a fresh swap file, in the host's temp
// folder.
#include <cstdio>

#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/kordatakeys.h"
#include "memory_report/plxmemory.h"
#include "platform/system.h"

bool plxSwapFileName(KorWString& out) {
    const int64_t counter = platformQueryPerformanceCounter();
    const uint32_t process = platformGetCurrentProcessId();
    out.clear();
    SPtr<IDataStore> store;
    store.acquire();
    if (store) out = store->getString(KorCString(KorCString::Borrow, korkey::kTempDirectory), 0);
    if (out.isEmpty()) out = rootFix(directoryFor("temp"));
    char name[40];
    std::snprintf(name, sizeof name, "\\kor-%08x-%08x-temp", process, static_cast<uint32_t>(counter));
    out.append(KorWString(name));
    return true;
}
