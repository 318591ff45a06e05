// plxoutofmemory.cpp - the notice that the application will close.
#include <new>

#include "kor/korptr.h"
#include "kor/kortranslate.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/igfxrenderer.h"
#include "kor/services/ikorerrorservice.h"
#include "memory_report/plxmemory.h"
#include "platform/system.h"

namespace {

// Shows the message through the error service when one is held, else in a
// message box.
void showMessage(const KorWString& message, IKorErrorService* errors) {
    if (errors) {
        const int32_t level = 1;
        errors->reportError(message, &level, &korEmptyDetailString());
    } else {
        platformMessageBoxW(nullptr, message.wide(), kPlxOutOfMemoryCaption, kMessageBoxOk);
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
    if (!plxNoticeShown(code)) return false;

    // The first translation creates the translator; with no memory even for
    // that, the notice goes out with an empty text.
    KorWString message;
    try {
        message = translate(kPlxOutOfMemoryMessage);
    } catch (const std::bad_alloc&) {
    }
    SPtr<IGfxRenderer> renderer;
    renderer.acquire();
    // The renderer hears of the end of the message however the message step
    // is left; an exception from the host goes no further, as the process
    // ends next. One from the renderer's start does not keep the user from
    // being told.
    if (renderer) {
        try {
            renderer->beginModalMessage();
        } catch (...) {
        }
    }
    try {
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
