// process.h - what a program asks about its own process: where its
// executable lies, its environment, and the folders for temporary and cached
// files. Texts are UTF-8; paths are in the platform's own form.
#pragma once

#include <string>

/// The full path of the running executable, or "" when it cannot be found.
std::string platformExecutablePath();
/// The folder of the running executable, or "." when it cannot be found.
std::string platformExecutableFolder();

/// The value of the environment variable `name`, or "" when it is not set.
std::string platformEnvironment(const char* name);
/// Sets `name` to `value`; an existing value is kept unless `overwrite`.
bool platformSetEnvironment(const char* name, const char* value, bool overwrite);
bool platformUnsetEnvironment(const char* name);

/// The folder for temporary files, without a trailing separator.
std::string platformTempFolder();
/// The user's folder for cached files, without a trailing separator.
std::string platformUserCacheFolder();
/// The separator of the platform's paths.
char platformPathSeparator();
