// renderer_service.cpp - the renderer's modal-message slots.
#include "renderer_service.h"

#include <algorithm>
#include <stdexcept>

int32_t HostRenderer::beginCalls() const { return static_cast<int32_t>(std::count(calls_.begin(), calls_.end(), '7')); }

int32_t HostRenderer::endCalls() const { return static_cast<int32_t>(std::count(calls_.begin(), calls_.end(), '8')); }

void HostRenderer::beginModalMessage() {
    // The call is noted before the throw, so beginCalls() counts an attempt that failed too, and
    // may then exceed endCalls().
    calls_ += '7';
    if (beginThrows_) throw std::runtime_error("renderer: no modal state");
}
