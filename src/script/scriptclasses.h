// scriptclasses.h - the plug-in's two classes and their registration.
#pragma once

#include "kor/korid.h"

const KorID& korScriptInterpreterPythonID();
const KorID& korPythonInitializerID();

/// Load step: the class IDs and the item factories, entered into the class table.
void korRegisterScriptClasses();

/// Unload step: destroys the interpreter (finalising the runtime it started
/// and releasing the services it holds) unless the host still holds it;
/// false then.
bool korReleaseScriptClasses();
