// scriptclasses.cpp - registers the interpreter (one shared instance) and the
// initializer (a new one per request) with the class factory.
#include "script/scriptclasses.h"

#include "framework/classfactory.h"
#include "kor/korclassids.h"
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
    // Function statics are built on the first call, not while the library loads, and they outlive
    // the function, so the pointers kept above and the factories handed to the class table stay
    // valid after it returns.
    static const KorID interpreterID(korScriptInterpreterPythonClassID());
    static const KorID initializerID(korPythonInitializerClassID());
    gInterpreterID = &interpreterID;
    gInitializerID = &initializerID;

    static KorSingletonTClassItemFactory<ScriptInterpreterPython> interpreterFactory(
        kKorScriptInterpreterPythonClassName, interpreterID);
    registerItemFactory(defaultClassFactory(), &interpreterFactory);
    gInterpreterFactory = &interpreterFactory;
    static KorTClassItemFactory<PythonInitializer> initializerFactory(
        kKorPythonInitializerClassName, initializerID);
    registerItemFactory(defaultClassFactory(), &initializerFactory);
}

bool korReleaseScriptClasses() {
    // Before registration there is no factory, hence no interpreter to destroy, and that counts as
    // released.
    return !gInterpreterFactory || gInterpreterFactory->releaseIfIdle();
}
