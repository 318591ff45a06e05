// fault_hook.cpp - linked into the fault-injection build of the plug-in
// only: hands the tests the tables behind the plug-in's own guarded
// allocation and pool (the heap calls) and its platform file calls.
#include "faults/fault_tables.h"
#include "kor/kortypes.h"
#include "memory/plxheap.h"

KOR_EXPORT void korFaultTables(KorFaultTables* tables) {
    if (!tables) return;
    tables->heap = &plxHeap();
    tables->files = &platformFileCalls();
}
