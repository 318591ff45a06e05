// process.h - what a program asks about its own process: where its
// executable lies, its environment, and the folders for temporary and cached
// files. Texts are UTF-8; paths are in the platform's own form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The full path of the running executable, or "" when it cannot be found.
std::string platformExecutablePath();
/// The folder of the running executable, or "." when it cannot be found.
std::string platformExecutableFolder();

/// The value of the environment variable `name`, or "" when it is not set.
std::string platformEnvironment(const char* name);
/// Sets `name` to `value`; an existing value is kept unless `overwrite`.
bool platformSetEnvironment(const char* name, const char* value, bool overwrite);
bool platformUnsetEnvironment(const char* name);

/// The folder for temporary files, without a trailing separator: $TMPDIR
/// or /tmp on POSIX, GetTempPathW's (TMP, TEMP, the user's profile) on
/// Windows.
std::string platformTempFolder();
/// The user's folder for cached files, without a trailing separator:
/// $XDG_CACHE_HOME when it is an absolute path, else ".cache" in an absolute
/// $HOME on POSIX; %LOCALAPPDATA% when it is an absolute path on Windows.
/// "" when the user has none.
std::string platformUserCacheFolder();
/// The user's folder for settings, without a trailing separator:
/// $XDG_CONFIG_HOME when it is an absolute path, else ".config" in an
/// absolute $HOME on POSIX; %APPDATA% when it is an absolute path on
/// Windows. "" when the user has none.
std::string platformUserConfigFolder();
/// The user's folder for data files an application keeps, without a
/// trailing separator: $XDG_DATA_HOME when it is an absolute path, else
/// ".local/share" in an absolute $HOME on POSIX; %APPDATA% (the roaming
/// profile's) when it is an absolute path on Windows. "" when the user has
/// none.
std::string platformUserDataFolder();
/// The user's own folder for files of the running session, kept from other
/// users: an absolute $XDG_RUNTIME_DIR on POSIX. "" when there is none (and
/// always on Windows, whose temporary folder is the user's own already).
std::string platformUserRuntimeFolder();
/// The threads of this process, or -1 when they cannot be counted.
long platformThreadCount();
/// The memory of this process that is resident (its working set), in KiB,
/// or -1 when it cannot be read.
long platformResidentKiB();
/// The largest resident size this process has had, in KiB, since it started
/// or since the last successful platformResetPeakResident; -1 when it cannot
/// be read.
long platformPeakResidentKiB();
/// Starts a new peak at the present resident size. False where the system
/// keeps one peak for the whole life of the process (Windows).
bool platformResetPeakResident();
/// Bytes of the C runtime's heap handed out and not yet freed, large blocks
/// included.
size_t platformHeapBytesInUse();
/// The separator of the platform's paths.
char platformPathSeparator();

/// The program's arguments as UTF-8, the program's name first: `argv` as
/// given on POSIX, the wide command line of the process on Windows (where
/// `argv` holds the ANSI code page's approximation).
std::vector<std::string> platformArguments(int argc, char** argv);

/// Runs `program` with `arguments` (UTF-8, passed as they are, no shell) in
/// `folder` ("" for the current one), its standard output and standard
/// error written to the files `outPath` and `errPath` (the same path for
/// both collects them in one file; "" leaves the stream as it is), its
/// standard input read from the file `inPath` ("" leaves it as it is), and
/// waits for it. Returns its exit code, or -1 when it could not be started
/// or did not end normally.
int platformRunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                       const std::string& outPath, const std::string& errPath, const std::string& inPath = "");
