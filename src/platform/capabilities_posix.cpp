// capabilities_posix.cpp - what the POSIX side does.
#include "platform/capabilities.h"

const PlatformCapabilities& platformCapabilities() {
    static const PlatformCapabilities kCapabilities = {
        /*textModeWritesCrLf=*/false,
        /*nativePathIsIdentity=*/false,
        /*wideTextReadByRuntime=*/false,
        /*tempFolderVariable=*/"TMPDIR",
        /*cacheFolderVariable=*/"XDG_CACHE_HOME",
        /*configFolderVariable=*/"XDG_CONFIG_HOME",
        /*cacheFolderUnderHome=*/true,
        /*ownerOnlyPermissions=*/true,
        /*exitStatusIs8Bits=*/true,
        /*embeddedPythonExecutableIsTheHost=*/false,
        /*quotesInFileNames=*/true,
        /*symbolicLinks=*/true,
        /*pythonByteFileNamesAreUtf8=*/true,
        /*pythonIntHolds64Bits=*/true,
        /*shellLimitsAddressSpace=*/true,
        /*systemLibrary=*/"libm.so.6",
        /*runtimeSleepEndsOnWake=*/true,
        /*selectEndsOnWake=*/true,
        /*peakResidentResets=*/true,
        /*exceptionsCrossModules=*/true,
    };
    return kCapabilities;
}
