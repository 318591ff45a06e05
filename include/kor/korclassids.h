// korclassids.h - the identifiers and names of the plug-in's component and
// of the classes the host creates through it. These two classes are all
// that its class factory answers (IKorCompInternal::classCount() is 2).
#pragma once

#include "kor/korid.h"

/// {2A761CD5-50F8-49BB-A60F-81A2CA2A588D}, IKorCompInternal::componentID().
inline KorID korPythonComponentID() {
    return KorID(0x2A761CD5, 0x50F8, 0x49BB, 0xA6, 0x0F, 0x81, 0xA2, 0xCA, 0x2A, 0x58, 0x8D);
}
/// IKorCompInternal::componentName().
constexpr const char* kKorPythonComponentName = "PythonComponent";

/// ScriptInterpreterPython: {DB53BEE4-0D33-44B9-B562-B45106230BA0}. Kind 2:
/// one shared object per process. Answers IScriptInterpreter,
/// IScriptInterpreterV2, IPythonScriptInterpreter and IScriptInterrupt
/// (script/).
inline KorID korScriptInterpreterPythonClassID() {
    return KorID(0xDB53BEE4, 0x0D33, 0x44B9, 0xB5, 0x62, 0xB4, 0x51, 0x06, 0x23, 0x0B, 0xA0);
}
/// Its class name: className() and classNameOf().
constexpr const char* kKorScriptInterpreterPythonClassName = "ScriptInterpreterPython";

/// PythonInitializer: {0C8D687A-226F-4CE2-8BAF-A308387F6410}. Kind 1: a new
/// object per request. Answers IKorInitializer (ikorinitializer.h).
inline KorID korPythonInitializerClassID() {
    return KorID(0x0C8D687A, 0x226F, 0x4CE2, 0x8B, 0xAF, 0xA3, 0x08, 0x38, 0x7F, 0x64, 0x10);
}
/// Its class name: className() and classNameOf().
constexpr const char* kKorPythonInitializerClassName = "PythonInitializer";
