// module_runtime_windows.cpp - the C++ runtime is linked into every module
// here (the build links statically), so the plug-in holds its own copy of
// libstdc++, whose reserve for exceptions under memory exhaustion (some
// 72 KB) is allocated when the DLL loads. Its one release is the call the
// library offers to leak checkers.
#include "platform/module_runtime.h"

#include <new>  // defines __GLIBCXX__ with the rest of the library set-up

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx
#endif

void platformReleaseModuleRuntime() {
#if defined(__GLIBCXX__)
    __gnu_cxx::__freeres();
#endif
}
