// fault_tables.h - the call tables a module gets its memory and its file
// calls from, as the fault-injection build of the plug-in hands them out.
//
// The plug-in carries its own copy of the runtime layers, so its tables are
// not the test program's: the build of the plug-in made for these tests
// (korpython_faults) exports one more function, korFaultTables, which the
// ordinary plug-in does not have.
#pragma once

#include "kor/plxalloc.h"
#include "kor/platform/fileio.h"

struct KorFaultTables {
    PlxHeapCalls* heap = nullptr;
    PlatformFileCalls* files = nullptr;
};

/// The exported name, and its type, of the plug-in's function that fills
/// `tables` with its own.
#define KOR_FAULT_TABLES_NAME "korFaultTables"
using KorFaultTablesFn = void (*)(KorFaultTables* tables);
