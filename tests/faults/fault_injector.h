// fault_injector.h - makes the N-th allocation, or the N-th file call, of
// the modules attached fail, counting from the moment it is armed.
//
// An allocation is a malloc, or a realloc that asks for bytes, through
// guarded allocation's heap table (the pool takes its blocks from there
// too); a file call is any entry of the platform's file-call table (a
// failed one answers EIO). Only the N-th call fails: the ones after it
// work again, so what a failure sets off (the retries of guarded
// allocation, the out-of-memory report, the clean-up after a failed write)
// runs as it would when the system recovers.
//
// Attached tables keep the injector's entries until detach(): disarmed,
// they pass every call on to the entry they replaced.
#pragma once

#include <cstdint>

#include "faults/fault_tables.h"

namespace kortest {

enum class FaultKind { kAllocation, kFileCall };

/// Replaces the entries of `tables` (either may be null) by counting ones.
/// At most two tables of each kind.
bool attach(const KorFaultTables& tables);
/// Puts back the entries of every attached table.
void detach();
/// Forgets an attached table without touching it (its module is gone).
void forget(const KorFaultTables& tables);

/// Where the counts are kept: memory a parent shares with the child that
/// runs the operation, so that it learns them also when the child ends
/// inside the operation (exhausted memory ends the process).
struct FaultCounters {
    /// Calls of the armed kind so far.
    int64_t calls = 0;
    /// The number of the first call that failed, 0 while none has.
    int64_t failedAt = 0;
    /// The file that failed call was about (its path, or the path its
    /// descriptor was opened with), "" when unknown or for an allocation.
    char failedOn[512] = {};
};

/// Counts calls of `kind` from 0 into `counters` and fails the
/// `failAt`-th (0: none).
void arm(FaultKind kind, int64_t failAt, FaultCounters* counters);
void disarm();

}  // namespace kortest
