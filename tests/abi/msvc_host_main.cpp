// msvc_host_main.cpp - the MSVC-ABI test host's entry point (there is no C
// runtime to call main): the host's own checks, then every group of checks
// in a process of its own, so that a fault in one group is reported with
// the call that faulted and the other groups still run. Exit code 0 only
// when every check passed.
//
//   msvc_abi_host.exe                 everything
//   msvc_abi_host.exe --group NAME    one group, in this process
#include "msvc_host_checks.h"
#include "msvc_host_groups.h"
#include "msvc_host_runtime.h"
#include "msvc_host_system.h"
#include "msvc_host_text.h"

extern "C" void hostEntry() {
    hostRuntimeStart();
    hostsys::installFaultReport();

    char group[64];
    if (hostsys::groupArgument(group, sizeof group)) {
        if (!runGroup(group)) {
            check(false, "the group named on the command line exists");
            hostsys::exitProcess(2);
        }
        hostsys::exitProcess(failedChecks() ? 1 : 0);
    }

    note("the host's own side");
    runHostChecks();
    int failedGroups = failedChecks() ? 1 : 0;
    for (const char* const* name = groupNames(); *name; ++name) {
        HostText line;
        line.add("group ").add(*name);
        note(line.text());
        int64_t code = hostsys::runGroupInChild(*name);
        if (code != 0) {
            ++failedGroups;
            HostText what;
            what.add("group ").add(*name).add(" passes (its process ended with code ").addInt(code);
            what.add(code == 1 ? ": checks failed above)" : code == 3 ? ": a fault, named above)" : ")");
            check(false, what.text());
        }
    }
    HostText summary;
    summary.add(failedGroups ? "some checks failed" : "every check passed");
    note(summary.text());
    hostsys::exitProcess(failedGroups ? 1 : 0);
}
