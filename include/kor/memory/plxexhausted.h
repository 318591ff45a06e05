// plxexhausted.h - the end of a process whose memory ran out, as guarded
// allocation ends it: for a host's own requests that find no memory (its
// new handler), so that they end with the same report and notice as the
// plug-in's.
#pragma once

#include <cstdint>

/// Codes of the out-of-memory notice; -5 to -1 tell the user, others do not.
enum PlxOutOfMemoryCode : int32_t {
    kPlxSwapFileNotCreated = -1,
    kPlxSwapFileNotWritten = -2,
    kPlxSwapFileNotReadBack = -3,
    kPlxMemoryExhausted = -4,
};

/// Writes the memory report, tells the user and ends the process with -1.
/// The reserve is given back first. When the report runs out of memory on
/// its way, the notice still follows; when the notice does, it goes out
/// untranslated (the default handler, which takes no memory); once both are
/// done, a failed allocation (in the process's teardown too) ends the
/// process at once. A second thread that gets here meanwhile waits for the
/// first to end the process. The report and the translated notice need the
/// handlers a module installs at its start (kor/korhoststart.h).
[[noreturn]] void plxExhausted(uint64_t attemptedBytes, int32_t code);
