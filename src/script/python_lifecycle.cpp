// python_lifecycle.cpp - the runtime's lock for a runtime of the host's, the
// claim of one copy of the plug-in on the runtime, and the runtime's threads.
#include "script/python_support.h"

#include "script/python_lifecycle.h"

#include <pythread.h>

#include <atomic>

#include "platform/library_pin.h"
#include "script/python_interrupt.h"

namespace {

std::atomic<bool> gForeignRuntime{false};
std::atomic<long> gLockThread{0};

// The claim lives in the runtime, where every copy of the plug-in sees it: a
// capsule in sys holding an address of the copy that made it.
constexpr const char* kClaimName = "_korpython_owner";
constexpr const char* kCapsuleName = "korpython.owner";
const char gClaimMarker = 0;

}  // namespace

namespace korpy {

void noteRuntimeOwner(bool ownsRuntime) {
    gForeignRuntime.store(!ownsRuntime, std::memory_order_release);
    gLockThread.store(PyThread_get_thread_ident(), std::memory_order_release);
}

RuntimeLock::RuntimeLock() {
    if (!gForeignRuntime.load(std::memory_order_acquire) || runtimeRefused() || !Py_IsInitialized()) return;
    if (gLockThread.load(std::memory_order_acquire) != PyThread_get_thread_ident()) return;
    state_ = static_cast<int>(PyGILState_Ensure());
    taken_ = true;
}

RuntimeLock::~RuntimeLock() {
    if (taken_) PyGILState_Release(static_cast<PyGILState_STATE>(state_));
}

// Ownership: the claim is borrowed from sys; `capsule` is a new reference
// dropped here (sys keeps its own).
std::string claimRuntime() {
    PyObject* claim = PySys_GetObject(const_cast<char*>(kClaimName));
    if (claim && PyCapsule_IsValid(claim, kCapsuleName)) {
        const void* owner = PyCapsule_GetPointer(claim, kCapsuleName);
        if (owner == &gClaimMarker) return std::string();
        const std::string path = platformLibraryPathOf(owner);
        return path.empty() ? std::string("?") : path;
    }
    PyObject* capsule = PyCapsule_New(const_cast<char*>(&gClaimMarker), kCapsuleName, NULL);
    if (!capsule || PySys_SetObject(const_cast<char*>(kClaimName), capsule) != 0) PyErr_Clear();
    Py_XDECREF(capsule);
    return std::string();
}

void dropRuntimeClaim() {
    PyObject* claim = PySys_GetObject(const_cast<char*>(kClaimName));
    if (!claim || !PyCapsule_IsValid(claim, kCapsuleName) || PyCapsule_GetPointer(claim, kCapsuleName) != &gClaimMarker)
        return;
    PyObject* sys = PyImport_AddModule("sys");
    PyObject* dict = sys ? PyModule_GetDict(sys) : NULL;
    if (!dict || PyDict_DelItemString(dict, kClaimName) != 0) PyErr_Clear();
}

bool otherThreadsAlive() {
    // Asked without the lock (a host that lets go on another thread), the
    // threads cannot be looked at: the runtime is taken to be in use.
    PyThreadState* self = _PyThreadState_Current;
    if (!self) return true;
    for (PyThreadState* state = PyInterpreterState_ThreadHead(self->interp); state; state = PyThreadState_Next(state))
        if (state != self) return true;
    return false;
}

}  // namespace korpy
