// iscriptfactory.h - the host's creator and classifier of script values.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"

class KorWString;
class IScriptActualArgList;
class IScriptValue;
class IScript;

/// Opaque type token of a script value, only ever handed back to the factory.
using ScriptTypeToken = const void*;

/// Mandatory for the Python interpreter, which looks it up once when it is
/// made and holds a reference until it is destroyed: without it no script
/// runs (each run returns 0; the first says why). Every create* returns a new
/// object with count 0; the caller takes the first reference. Tokens are the
/// factory's own and are only ever handed back to it.
class IScriptFactory : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptFactory";
    /// Slot 0: a new empty recorded script.
    virtual IScript* createScript() = 0;
    /// Slot 1: the type token of a kind by name ("bool", "int", ...), or null.
    virtual ScriptTypeToken typeNamed(const char* kind) = 0;
    /// Slot 2: a new argument list, named (keyword) or positional.
    virtual IScriptActualArgList* createArgList(bool named) = 0;
    /// Slot 3: the kind name of a type token ("bool", "int", ...), or null.
    virtual const char* typeName(ScriptTypeToken type) = 0;
    virtual IScriptValue* createBool(bool value) = 0;
    virtual IScriptValue* createInt(int32_t value) = 0;
    virtual IScriptValue* createDouble(double value) = 0;
    virtual IScriptValue* createString(const KorCString& value) = 0;
    virtual IScriptValue* createUnicodeString(const KorWString& value) = 0;
    /// Slot 9: a new empty list value.
    virtual IScriptValue* createList() = 0;
    virtual bool isBool(ScriptTypeToken type) = 0;
    virtual bool isInt(ScriptTypeToken type) = 0;
    virtual bool isDouble(ScriptTypeToken type) = 0;
    virtual bool isString(ScriptTypeToken type) = 0;
    virtual bool isUnicodeString(ScriptTypeToken type) = 0;
    virtual bool isList(ScriptTypeToken type) = 0;
};
