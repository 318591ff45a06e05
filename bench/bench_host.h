// bench_host.h - the reference host's scripting started for a benchmark
// program, in a macros folder of the program's own.
#pragma once

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "script_host.h"

namespace korbench {

/// Makes a fresh folder PROGRAM-XXXXXXXX (into `*folder`) and starts the
/// host's scripting with it as the macros folder. Null, with the reason on
/// standard error, when either fails. The host lives to the program's end.
inline HostScripting* startScripting(const char* program, std::string* folder) {
    *folder = scratchFolder(program);
    if (folder->empty()) return nullptr;
    HostScriptingOptions options;
    options.macrosFolder = *folder;
    HostScripting* scripting = new HostScripting();
    std::string error;
    if (!scripting->start(options, &error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        delete scripting;
        return nullptr;
    }
    return scripting;
}

}  // namespace korbench
