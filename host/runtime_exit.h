// runtime_exit.h - the end of the embedded Python runtime when korhost exits.
//
// What a Python program sees of the runtime's end happens here: threads
// that are not daemons are waited for (when `waitForThreads`), then the
// atexit handlers (sys.exitfunc) run, then the standard streams are
// flushed. The runtime is not torn down: in CPython 2.7 a daemon thread can
// get the lock while the runtime is being taken apart and then touch freed
// state. Instead the caller, holding the runtime's lock, ends the process;
// daemon threads wait for the lock until the process is gone, and never run
// again.
#pragma once

/// Call on the thread that holds the runtime, with no run in progress.
void hostEndPythonRuntime(bool waitForThreads);
