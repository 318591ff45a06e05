// scriptclasses.h - the plug-in's two classes and their registration.
#pragma once

#include "kor/korid.h"

const KorID& korScriptInterpreterPythonID();
const KorID& korPythonInitializerID();

/// Load step: the class IDs and the item factories, entered into the class table.
void korRegisterScriptClasses();

/// When the host has let go: destroys the interpreter (finalising the
/// runtime it started and releasing the services it holds) unless the host
/// still holds it (false then). A runtime that goes on after the
/// interpreter (the host's own, or one of which a thread other than the
/// interpreter's still lives) keeps this library loaded for good; in the
/// second case the interpreter stays too, without the host's services and
/// commands, for a later load to reuse.
bool korReleaseScriptClasses();

/// The interpreter's services, given back through the provider that goes
/// and taken from the one that comes (nothing without an interpreter).
void korGiveBackScriptServices();
void korRetakeScriptServices();
