// renderer_service.h - the host's "IGfxRenderer", as far as plug-ins call
// it: the kit's, which notes every call of the modal-message slots.
#pragma once

#include "kor/kit/korkitmemoryservices.h"

using HostRenderer = KorKitRenderer;
