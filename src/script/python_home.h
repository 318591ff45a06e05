// python_home.h - where the embedded runtime finds its standard library and
// which program it names as its own.
//
// Include after "script/python_support.h".
#pragma once

#include <string>

namespace korpy {

/// Before Py_Initialize (and after isolateRuntime): names the runtime's home
/// and program. A home the host named already (its own Py_SetPythonHome, or
/// PYTHONHOME when the runtime reads the environment) is kept.
/// Otherwise the first of these that holds the runtime's standard library
/// is the home: the runtime installed beside the plug-in (the one the
/// installed plug-in's run path loads), then the runtime of the build; when
/// neither does, the runtime looks for its home itself. The program is the
/// python of the chosen runtime when it has one, else the build's.
void chooseRuntimeHome();

/// After Py_Initialize: where the runtime takes the running program for
/// sys.executable instead of the program it was named (CPython 2.7 on
/// Windows), sys.executable becomes the chosen program when it is there, so
/// that subprocess and multiprocessing children run the same Python, not
/// the host.
void nameRuntimeProgram();

/// Before anything else of the runtime: "" when the runtime library this
/// plug-in is bound to is its own, else why not. Where the plug-in imports
/// the runtime on first use (Windows), this binds it: to the library beside
/// the plug-in, loaded by its full path, never one the search path finds
/// (the program's folder, System32, PATH); to one already in the process
/// only when none lies beside the plug-in. Another one already in the
/// process while the plug-in has its own would mix the two: the other one's
/// home, modules and state; so would one the loader bound by name.
std::string foreignRuntimeLibrary();

/// After Py_Finalize: gives the runtime back the home and program it had
/// before chooseRuntimeHome, so that no pointer into this library outlives
/// its unload, and frees what chooseRuntimeHome kept.
void forgetRuntimeHome();

}  // namespace korpy
