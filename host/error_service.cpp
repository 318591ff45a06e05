// error_service.cpp - collecting and passing on error reports.
#include "error_service.h"

#include "script_text.h"

void HostErrorService::reportError(const KorWString& message, const int32_t* level, const KorCString* detail) {
    // Nothing the listener throws may reach the plug-in that reported.
    try {
        reports_.push_back({hostUtf8(message), level ? *level : 0, detail && detail->c_str() ? detail->c_str() : ""});
        if (listener_) listener_(reports_.back());
    } catch (...) {
    }
}
