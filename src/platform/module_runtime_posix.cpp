// module_runtime_posix.cpp - the C++ runtime is the process's shared
// library here: its reserve belongs to every module and stays.
#include "platform/module_runtime.h"

void platformReleaseModuleRuntime() {}
