// renderer_service.cpp - the renderer's modal-message slots.
#include "renderer_service.h"

#include <algorithm>
#include <stdexcept>

int32_t HostRenderer::beginCalls() const {
    return static_cast<int32_t>(std::count(calls_.begin(), calls_.end(), '7'));
}

int32_t HostRenderer::endCalls() const {
    return static_cast<int32_t>(std::count(calls_.begin(), calls_.end(), '8'));
}

void HostRenderer::beginModalMessage() {
    calls_ += '7';
    if (beginThrows_) throw std::runtime_error("renderer: no modal state");
}

void HostRenderer::queryInterface(const char* name, void** out, bool) {
    if (!name) {
        KorInterfaceList* list = korNameList(out);
        list->addName("HostRenderer", 1);
        list->addName("IGfxRenderer", 0);
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "HostRenderer"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
    else if (korNameIs(name, "IGfxRenderer"))
        *out = static_cast<IGfxRenderer*>(this);
}
