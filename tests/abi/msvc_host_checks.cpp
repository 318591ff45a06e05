// msvc_host_checks.cpp - the check lines.
#include "msvc_host_checks.h"

#include <cstring>

#include "msvc_host_system.h"
#include "msvc_host_text.h"

namespace {
int gFailed = 0;
int gPassed = 0;

// Builds the whole line before the single write, then counts the check under its result. The
// detail appears on a failing line alone; a null or empty one leaves out the parentheses too.
bool report(bool ok, const char* what, const char* detail) {
    HostText line;
    line.add(ok ? "ok - " : "not ok - ").add(what);
    if (!ok && detail && *detail) line.add(" (").add(detail).add(")");
    line.add("\n");
    hostsys::write(line.text(), line.length());
    ++(ok ? gPassed : gFailed);
    return ok;
}
}  // namespace

bool check(bool ok, const char* what) { return report(ok, what, nullptr); }
bool check(bool ok, const char* what, const HostText& detail) { return report(ok, what, detail.text()); }

bool checkText(const char* got, const char* expected, const char* what) {
    // strcmp runs just when both texts are there. With a null on either side the pointers
    // themselves are compared, so null against "" fails and null against null passes.
    bool ok = (!got || !expected) ? got == expected : std::strcmp(got, expected) == 0;
    HostText detail;
    if (!ok) detail.add("got '").addEscaped(got).add("', expected '").addEscaped(expected).add("'");
    return report(ok, what, detail.text());
}

bool checkInt(int64_t got, int64_t expected, const char* what) {
    HostText detail;
    // Stays empty when the values agree; report would leave it out anyway.
    if (got != expected) detail.add("got ").addInt(got).add(", expected ").addInt(expected);
    return report(got == expected, what, detail.text());
}

void note(const char* text) {
    HostText line;
    line.add("# ").add(text).add("\n");
    hostsys::write(line.text(), line.length());
}

int failedChecks() { return gFailed; }
int passedChecks() { return gPassed; }
