// error_service.cpp - collecting and passing on error reports.
#include "error_service.h"

#include "script_text.h"

void HostErrorService::reportError(const KorWString& message, const int32_t* level,
                                   const KorCString* detail) {
    // Nothing the listener throws may reach the plug-in that reported.
    try {
        reports_.push_back({hostUtf8(message), level ? *level : 0,
                            detail && detail->c_str() ? detail->c_str() : ""});
        if (listener_) listener_(reports_.back());
    } catch (...) {
    }
}

void HostErrorService::queryInterface(const char* name, void** out, bool) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        list->addName("HostErrorService", 1);
        list->addName("IKorErrorService", 0);
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "HostErrorService"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
    else if (korNameIs(name, "IKorErrorService"))
        *out = static_cast<IKorErrorService*>(this);
}
