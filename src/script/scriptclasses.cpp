// scriptclasses.cpp - registers the interpreter (one shared instance) and the
// initializer (a new one per request) with the class factory.
#include "script/scriptclasses.h"

#include "framework/classfactory.h"
#include "script/pythoninitializer.h"
#include "script/scriptinterpreterpython.h"

namespace {
const KorID* gInterpreterID = nullptr;
const KorID* gInitializerID = nullptr;
}  // namespace

const KorID& korScriptInterpreterPythonID() { return *gInterpreterID; }
const KorID& korPythonInitializerID() { return *gInitializerID; }

void korRegisterScriptClasses() {
    static const KorID interpreterID(0xDB53BEE4, 0x0D33, 0x44B9, 0xB5, 0x62, 0xB4, 0x51, 0x06, 0x23,
                                     0x0B, 0xA0);
    static const KorID initializerID(0x0C8D687A, 0x226F, 0x4CE2, 0x8B, 0xAF, 0xA3, 0x08, 0x38, 0x7F,
                                     0x64, 0x10);
    gInterpreterID = &interpreterID;
    gInitializerID = &initializerID;

    static KorSingletonTClassItemFactory<ScriptInterpreterPython> interpreterFactory(
        "ScriptInterpreterPython", interpreterID);
    registerItemFactory(defaultClassFactory(), &interpreterFactory);
    static KorTClassItemFactory<PythonInitializer> initializerFactory("PythonInitializer",
                                                                      initializerID);
    registerItemFactory(defaultClassFactory(), &initializerFactory);
}
