// scriptinterpreterpython.h - the Python script interpreter.
//
// For now the object only answers its class name and interface queries; the
// embedded runtime and the interpreter interfaces come with the scripting work.
#pragma once

#include "kor/korobject.h"

class ScriptInterpreterPython : public virtual IKorUnknown {
public:
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "ScriptInterpreterPython"; }
};
