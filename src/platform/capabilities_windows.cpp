// capabilities_windows.cpp - what the Windows side does.
#include "platform/capabilities.h"

const PlatformCapabilities& platformCapabilities() {
    static const PlatformCapabilities kCapabilities = {
        /*textModeWritesCrLf=*/true,
        /*nativePathIsIdentity=*/true,
        /*wideTextReadByRuntime=*/true,
        // GetTempPathW looks at TMP first.
        /*tempFolderVariable=*/"TMP",
        /*cacheFolderVariable=*/"LOCALAPPDATA",
        /*configFolderVariable=*/"APPDATA",
        /*cacheFolderUnderHome=*/false,
        /*ownerOnlyPermissions=*/false,
        /*exitStatusIs8Bits=*/false,
        /*embeddedPythonExecutableIsTheHost=*/true,
        /*quotesInFileNames=*/false,
        /*symbolicLinks=*/false,
        /*pythonByteFileNamesAreUtf8=*/false,
        /*pythonIntHolds64Bits=*/false,
        /*shellLimitsAddressSpace=*/false,
        /*systemLibrary=*/"kernel32.dll",
        /*runtimeSleepEndsOnWake=*/false,
        /*selectEndsOnWake=*/false,
        /*peakResidentResets=*/false,
        /*exceptionsCrossModules=*/false,
    };
    return kCapabilities;
}
