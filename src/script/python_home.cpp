// python_home.cpp - the runtime's home: named by the host, installed beside
// the plug-in, or the build's.
#include "script/python_support.h"

#include "script/python_home.h"

#include <string>

#include "kor/korwstring.h"
#include "kor/platform/capabilities.h"
#include "platform/delayed_library.h"
#include "kor/platform/fileio.h"
#include "platform/library_pin.h"
#include "platform/native_path.h"

namespace {

// The runtime keeps the pointers it is given until the next start; these
// hold the texts, and what the runtime had before, from the choice until the
// runtime is finalised.
std::string* gHome = nullptr;
std::string* gProgram = nullptr;
char* gProgramBefore = nullptr;
bool gProgramFound = false;

bool isFile(const std::string& path) {
    const KorWString wide = KorWString::fromUtf8(path.c_str());
    const int32_t fd = platformWOpen(wide.wide(), kOpenReadOnly | kOpenBinary, 0);
    if (fd < 0) return false;
    platformClose(fd);
    return true;
}

std::string joined(const std::string& folder, const char* relative) {
    if (!*relative || std::string(relative) == ".") return folder;
    return folder + '/' + relative;
}

// The runtime finds its home and program with its narrow file calls: where
// those read the ANSI code page, the UTF-8 of a folder outside ASCII would
// name another folder or none.
std::string runtimeForm(const std::string& path) {
    if (!platformFileNamesAreWide()) return path;
    return narrowNativePath(KorWString::fromUtf8(path.c_str()).wide(), nullptr);
}

bool holdsStandardLibrary(const std::string& home) {
    return !home.empty() && isFile(joined(home, KOR_PYTHON_LANDMARK));
}

// The home installed beside this library, or "".
std::string homeBesideThePlugin() {
    const std::string self = platformLibraryPathOf(reinterpret_cast<const void*>(&korpy::chooseRuntimeHome));
    const size_t slash = self.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    const std::string home = joined(self.substr(0, slash), KOR_BUNDLED_PYTHONHOME);
    return holdsStandardLibrary(home) ? home : std::string();
}

// The runtime library beside the plug-in, as the system names it.
std::string ownRuntimeLibrary() {
    std::string self = platformLibraryPathOf(reinterpret_cast<const void*>(&korpy::chooseRuntimeHome));
    const size_t slash = self.find_last_of("/\\");
    return self.substr(0, slash == std::string::npos ? 0 : slash + 1) + KOR_OWN_RUNTIME_LIBRARY;
}

}  // namespace

namespace korpy {

std::string foreignRuntimeLibrary() {
    if (!*KOR_OWN_RUNTIME_LIBRARY) return std::string();
    // Where the plug-in imports the runtime on first use, it binds it here,
    // by full path, before anything else of the runtime is touched.
    const PlatformDelayedResult bound = platformBindDelayedLibrary(KOR_OWN_RUNTIME_LIBRARY);
    switch (bound.binding) {
        case PlatformDelayedBinding::kBound:
            return std::string();
        case PlatformDelayedBinding::kAnotherIsLoaded:
            return "The Python runtime in this process is " + bound.path + ", not the plug-in's own " +
                   ownRuntimeLibrary() + "; the plug-in does not start beside another runtime.";
        case PlatformDelayedBinding::kMissing:
            return "The plug-in's Python runtime " + bound.path +
                   " is missing; the plug-in does not start another one found elsewhere.";
        case PlatformDelayedBinding::kFailed:
            return "The plug-in's Python runtime " + bound.path + " cannot be loaded: " + bound.why + ".";
        case PlatformDelayedBinding::kNotDelayed:
            break;
    }
    // Bound by the loader: by name, to whichever it found first.
    const std::string self = platformLibraryPathOf(reinterpret_cast<const void*>(&chooseRuntimeHome));
    const size_t slash = self.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    const std::string own = self.substr(0, slash + 1) + KOR_OWN_RUNTIME_LIBRARY;
    const void* loaded = reinterpret_cast<const void*>(&Py_Initialize);
    if (!isFile(own) || platformLibraryOfIs(loaded, own)) return std::string();
    return "The Python runtime in this process is " + platformLibraryPathOf(loaded) + ", not the plug-in's own " + own +
           "; the plug-in does not start beside another runtime.";
}

void chooseRuntimeHome() {
    forgetRuntimeHome();
    std::string program = KOR_DEFAULT_PYTHON_PROGRAM;
    const char* named = Py_GetPythonHome();
    if (!named || !*named) {
        std::string home = homeBesideThePlugin();
        if (!home.empty()) {
            const std::string own = joined(home, KOR_BUNDLED_PYTHON_PROGRAM);
            if (*KOR_BUNDLED_PYTHON_PROGRAM && isFile(own)) program = own;
        } else if (holdsStandardLibrary(KOR_DEFAULT_PYTHONHOME)) {
            home = KOR_DEFAULT_PYTHONHOME;
        }
        if (!home.empty()) {
            gHome = new std::string(runtimeForm(home));
            Py_SetPythonHome(&(*gHome)[0]);
        }
    }
    gProgramBefore = Py_GetProgramName();
    gProgram = new std::string(runtimeForm(program));
    gProgramFound = isFile(program);
    Py_SetProgramName(&(*gProgram)[0]);
}

// Ownership: `executable` is new and dropped here; sys keeps its own.
void nameRuntimeProgram() {
    if (!platformCapabilities().embeddedPythonExecutableIsTheHost || !gProgram || !gProgramFound) return;
    // In the system's own form, as the runtime names a program it finds
    // itself (os.path.abspath(sys.executable) is sys.executable).
    std::string shown = *gProgram;
    for (char& c : shown)
        if (c == '/') c = '\\';
    PyObject* executable = PyString_FromStringAndSize(shown.data(), static_cast<Py_ssize_t>(shown.size()));
    if (!executable || PySys_SetObject(const_cast<char*>("executable"), executable) != 0) PyErr_Clear();
    Py_XDECREF(executable);
}

void forgetRuntimeHome() {
    if (gHome) {
        Py_SetPythonHome(NULL);
        delete gHome;
        gHome = nullptr;
    }
    if (gProgram) {
        Py_SetProgramName(gProgramBefore);
        delete gProgram;
        gProgram = nullptr;
        gProgramBefore = nullptr;
        gProgramFound = false;
    }
}

}  // namespace korpy
