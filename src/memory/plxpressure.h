// plxpressure.h - what guarded allocation asks of the layers above it when
// memory runs short: the host's memory manager, a swap-file name, the memory
// report and the notice to the user.
//
// Guarded allocation sits below the object model and the text layer, which
// know the host's services; the layer that builds the report installs its
// handlers here at load. Until then there is no memory manager, no swap file
// can be named (a growth that needs one ends as "cannot be created"), no
// report is written, and the notice goes to the platform's message box
// untranslated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor/kortypes.h"
#include "kor/memory/plxexhausted.h"

/// Bytes one unit of the memory manager's counts stands for (24 KiB).
constexpr int32_t kPlxManagerUnitBytes = 24576;

/// The notice, before translation, and its caption.
constexpr const char* kPlxOutOfMemoryMessage =
    "While running this function, you have run out of memory.\n"
    "The application will close. After restarting, please read\n"
    "the online help about \"Memory Optimization\".";
constexpr KorWChar kPlxOutOfMemoryCaption[] = u"Out of Memory";

/// Whether the notice for `code` is shown at all.
constexpr bool plxNoticeShown(int32_t code) { return code >= -5 && code <= -1; }

struct PlxPressureHandlers {
    /// The host's memory manager as an opaque handle, or null.
    void* (*memoryManager)();
    /// Asks `manager` to give memory back: true when an allocation may be
    /// retried.
    bool (*releaseMemory)(void* manager);
    /// Writes the path of a fresh swap file, NUL-terminated, into `out` of
    /// `capacity` units; false when it cannot be named or does not fit.
    bool (*swapFileName)(KorWChar* out, int32_t capacity);
    /// Writes the memory report (0: no size given).
    void (*memoryReport)(uint64_t attemptedBytes);
    /// Tells the user; the answer (always false) says whether to carry on.
    bool (*outOfMemory)(int32_t code);
};

/// Installs `handlers` (a null entry keeps the default of that entry).
void plxSetPressureHandlers(const PlxPressureHandlers& handlers);
/// The handlers in use.
const PlxPressureHandlers& plxPressureHandlers();
/// The handlers of guarded allocation on its own, described above.
const PlxPressureHandlers& plxDefaultPressureHandlers();

/// Bytes kept in reserve for the report and the notice.
constexpr size_t kPlxReserveBytes = 64 * 1024;
/// Takes the reserve unless it is held already (installing handlers does
/// this); it is given back when memory is exhausted, and at unload.
void plxHoldReserve();
/// Gives the reserve back to the heap.
void plxDropReserve();
/// Whether the reserve is held.
bool plxReserveHeld();
