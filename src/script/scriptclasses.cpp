// scriptclasses.cpp - registers the interpreter (one shared instance) and the
// initializer (a new one per request) with the class factory.
#include "script/scriptclasses.h"

#include "framework/classfactory.h"
#include "kor/korclassids.h"
#include "platform/library_pin.h"
#include "script/pythoninitializer.h"
#include "script/scriptinterpreterpython.h"

namespace {
// All three stay null until korRegisterScriptClasses() runs, so the two ID accessors below have a
// value to return only after that call.
const KorID* gInterpreterID = nullptr;
const KorID* gInitializerID = nullptr;
KorSingletonTClassItemFactory<ScriptInterpreterPython>* gInterpreterFactory = nullptr;
}  // namespace

const KorID& korScriptInterpreterPythonID() { return *gInterpreterID; }
const KorID& korPythonInitializerID() { return *gInitializerID; }

void korRegisterScriptClasses() {
    static const KorID interpreterID(korScriptInterpreterPythonClassID());
    static const KorID initializerID(korPythonInitializerClassID());
    gInterpreterID = &interpreterID;
    gInitializerID = &initializerID;

    static KorSingletonTClassItemFactory<ScriptInterpreterPython> interpreterFactory(
        kKorScriptInterpreterPythonClassName, interpreterID);
    registerItemFactory(defaultClassFactory(), &interpreterFactory);
    gInterpreterFactory = &interpreterFactory;
    static KorTClassItemFactory<PythonInitializer> initializerFactory(kKorPythonInitializerClassName, initializerID);
    registerItemFactory(defaultClassFactory(), &initializerFactory);
}

bool korReleaseScriptClasses() {
    ScriptInterpreterPython* live = gInterpreterFactory ? gInterpreterFactory->instance() : nullptr;
    if (!live) return true;
    if (static_cast<IKorUnknown*>(live)->refCount() > 1) return false;
    bool keep = false;
    if (live->leavesCodeInRuntime(&keep)) {
        // The runtime goes on (the host's own, or one whose threads still
        // run), and holds functions and handlers of this library: it must
        // never be unmapped.
        platformPinLibraryOf(reinterpret_cast<const void*>(&korReleaseScriptClasses));
    }
    if (keep) {
        // A later load reuses the interpreter and its runtime as they are.
        live->detachHost();
        return true;
    }
    return gInterpreterFactory->releaseIfIdle();
}

void korGiveBackScriptServices() {
    if (ScriptInterpreterPython* live = gInterpreterFactory ? gInterpreterFactory->instance() : nullptr)
        live->giveBackServices();
}

void korRetakeScriptServices() {
    if (ScriptInterpreterPython* live = gInterpreterFactory ? gInterpreterFactory->instance() : nullptr)
        live->retakeServices();
}
