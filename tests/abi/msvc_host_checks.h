// msvc_host_checks.h - one line per check, "ok - WHAT" or "not ok - WHAT",
// WHAT saying what the check proves; the process's exit code says whether
// any failed.
#pragma once

#include <cstdint>

class HostText;

/// Prints the check's line; returns `ok`.
bool check(bool ok, const char* what);
/// As check, with `detail` (what was seen) appended to a failing line.
bool check(bool ok, const char* what, const HostText& detail);
/// Compares texts (null only equals null); a failing line shows both.
bool checkText(const char* got, const char* expected, const char* what);
bool checkInt(int64_t got, int64_t expected, const char* what);
/// "# TEXT": a note that is not a check.
void note(const char* text);
int failedChecks();
int passedChecks();
