// plxoutofmemory.cpp - the notice that the application will close, and the
// end of every allocation that cannot be served.
#include <cstdlib>

#include "framework/runtime_statics.h"
#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/igfxrenderer.h"
#include "kor/services/ikorerrorservice.h"
#include "memory/plxmemory.h"
#include "platform/system.h"

namespace {

constexpr const char* kOutOfMemoryMessage =
    "While running this function, you have run out of memory.\n"
    "The application will close. After restarting, please read\n"
    "the online help about \"Memory Optimization\".";
constexpr KorWChar kOutOfMemoryCaption[] = u"Out of Memory";

bool userIsTold(int32_t code) { return code >= -5 && code <= -1; }

// Shows the message through the error service when one is held, else in a
// message box.
void showMessage(const KorWString& message, IKorErrorService* errors) {
    if (errors) {
        const int32_t level = 1;
        errors->reportError(message, &level, &korEmptyDetailString());
    } else {
        platformMessageBoxW(nullptr, message.wide(), kOutOfMemoryCaption, kMessageBoxOk);
    }
}

}  // namespace

bool plxOutOfMemory(int32_t code) {
    SPtr<IDataStore> store;
    store.acquire();
    const bool useErrorService =
        store && store->getInt(KorCString(KorCString::Borrow, "Memory/UseErrorService"), 0) != 0;
    SPtr<IKorErrorService> errors;
    if (useErrorService) {
        errors.acquire();
        if (!errors) return false;
    }
    if (!userIsTold(code)) return false;

    const KorWString message = translate(kOutOfMemoryMessage);
    SPtr<IGfxRenderer> renderer;
    renderer.acquire();
    // The renderer hears of the end of the message however the message step
    // is left; an exception from the host goes no further, as the process
    // ends next.
    try {
        if (renderer) renderer->beginModalMessage();
        showMessage(message, errors.get());
    } catch (...) {
    }
    if (renderer) {
        try {
            renderer->endModalMessage();
        } catch (...) {
        }
    }
    return false;
}

void plxExhausted(uint64_t attemptedBytes, int32_t code) {
    // The report and the notice take a few small blocks themselves. When even
    // those cannot be had, the allocation that failed inside them ends the
    // process at once instead of starting another report.
    static bool reporting = false;
    if (!reporting) {
        reporting = true;
        plxMemoryReport(attemptedBytes);
        plxOutOfMemory(code);  // always false: the process may not carry on
    }
    std::exit(-1);
}
