// capabilities_windows.cpp - what the Windows side does.
#include "kor/platform/capabilities.h"

const PlatformCapabilities& platformCapabilities() {
    static const PlatformCapabilities kCapabilities = {
        /*textModeWritesCrLf=*/true,
        /*nativePathIsIdentity=*/true,
        /*embeddedPythonExecutableIsTheHost=*/true,
        /*runtimeSleepEndsOnWake=*/false,
    };
    return kCapabilities;
}
