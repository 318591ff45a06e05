// module_runtime.h - what the C++ runtime linked into this module keeps for
// itself while the module is loaded.
#pragma once

/// Gives back the memory that the C++ runtime took for this module alone when
/// it was loaded: the reserve for exceptions thrown while the heap is
/// exhausted, which a runtime linked into the module (Windows) allocates at
/// every load and never frees, so that each unload would lose it. For the
/// module's very end only: afterwards an exception has no reserve. Nothing
/// where the runtime is a shared library of the whole process (POSIX).
void platformReleaseModuleRuntime();
