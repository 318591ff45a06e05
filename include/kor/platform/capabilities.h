// capabilities.h - what sets the two sides of the platform layer apart, for
// the few places of the product whose behaviour depends on it. What only the
// tests need to know of a side is in their own support (testing/platform_traits.h).
#pragma once

struct PlatformCapabilities {
    /// A line end written in text mode reaches the file as CR LF.
    bool textModeWritesCrLf;
    /// nativePath keeps the Windows form of a path (backslashes and all).
    bool nativePathIsIdentity;
    /// An embedded CPython takes the running program for sys.executable
    /// (Windows), instead of the program name it is given.
    bool embeddedPythonExecutableIsTheHost;
    /// The embedded runtime's time.sleep ends when its thread is woken
    /// (POSIX: it is a select() that the wake's signal ends). CPython 2.7 on
    /// Windows waits on an event of its own that only the console's Ctrl-C
    /// sets, so the plug-in gives scripts a sleep that a wake ends.
    bool runtimeSleepEndsOnWake;
};

const PlatformCapabilities& platformCapabilities();
