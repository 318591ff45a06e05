// delayed_library_posix.cpp - libraries are bound by the loader, through the
// module's run path, when the module is loaded: nothing is bound later.
#include "platform/delayed_library.h"

PlatformDelayedResult platformBindDelayedLibrary(const char*) { return PlatformDelayedResult{}; }
