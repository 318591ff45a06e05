// runtime_statics.h - statics of the runtime layer that several parts share.
#pragma once

#include "kor/korcstring.h"

/// The empty detail text passed with every error-service report.
const KorCString& korEmptyDetailString();
