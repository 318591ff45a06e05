// capabilities_posix.cpp - what the POSIX side does.
#include "kor/platform/capabilities.h"

const PlatformCapabilities& platformCapabilities() {
    static const PlatformCapabilities kCapabilities = {
        /*textModeWritesCrLf=*/false,
        /*nativePathIsIdentity=*/false,
        /*embeddedPythonExecutableIsTheHost=*/false,
        /*runtimeSleepEndsOnWake=*/true,
    };
    return kCapabilities;
}
