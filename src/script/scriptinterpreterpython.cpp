// scriptinterpreterpython.cpp - the Python script interpreter.
#include "script/scriptinterpreterpython.h"

void ScriptInterpreterPython::queryInterface(const char* name, void** out, bool) {
    if (!name) {
        korNameList(out)->addName("ScriptInterpreterPython", 1);
        return;
    }
    *out = nullptr;
    if (korNameIs(name, "ScriptInterpreterPython"))
        *out = this;
    else if (korNameIs(name, "IKorUnknown"))
        *out = static_cast<IKorUnknown*>(this);
}
