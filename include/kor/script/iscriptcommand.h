// iscriptcommand.h - the host's script commands, their argument lists and
// recorded command sequences.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"

class IScriptValue;

/// One actual argument: a name (empty when positional) and a value, both
/// the argument's own (no reference is added).
class IScriptActualArg : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptActualArg";
    virtual const KorCString& name() = 0;
    virtual IScriptValue* value() = 0;
};

/// The arguments of one command call; either named or positional. The
/// plug-in makes them with IScriptFactory::createArgList and releases them
/// after the call. Arguments returned carry no reference.
class IScriptActualArgList : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptActualArgList";
    virtual bool isNamed() = 0;
    /// Slot 1: a keyword argument; the list takes a reference on `value`.
    virtual void addNamed(const KorCString& name, IScriptValue* value) = 0;
    /// Slot 2: a positional argument; the list takes a reference on `value`.
    virtual void add(IScriptValue* value) = 0;
    /// Slot 3: the argument called `name`, or null.
    virtual IScriptActualArg* find(const KorCString& name) = 0;
    virtual uint32_t count() = 0;
    /// Slot 5: argument `index` from 0, or null.
    virtual IScriptActualArg* at(uint32_t index) = 0;
};

class IScriptCommand : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptCommand";
    virtual const KorCString& name() = 0;
    /// Slot 1: the command's prototype (its parameter description); never
    /// null (a null one is a failed check, and the call fails).
    virtual const char* prototype() = 0;
    /// Slot 2: a one-line description for the user.
    virtual const char* description() = 0;
    /// Slot 3: runs the command; `args` is the plug-in's, lent for the call;
    /// `*result` receives its value or stays null: the plug-in takes a
    /// reference and gives it back once converted, so a value nobody else
    /// holds is destroyed. False when the command failed (the script goes
    /// on and gets None; the engine is told). May be
    /// called on a thread a script started, always holding the Python
    /// runtime's lock (services/iscriptengine.h says what that means).
    virtual bool execute(IScriptActualArgList* args, IScriptValue** result) = 0;
};

/// The host's table of script commands, handed to
/// IScriptInterpreter::initialize; the commands it returns carry no
/// reference, and the plug-in keeps none past the call.
class IScriptCommandSet : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptCommandSet";
    virtual int32_t count() = 0;
    /// Slot 1: the command called `name`, or null.
    virtual IScriptCommand* findCommand(const KorCString& name) = 0;
    /// Slot 2: command `index` from 0 (null or a null name: no function).
    virtual IScriptCommand* item(int32_t index) = 0;
};

/// A recorded sequence of command calls, lent to writeScript; what it
/// returns carries no reference.
class IScript : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScript";
    /// Slot 0: records one call; the script takes references on both.
    virtual void append(IScriptCommand* command, IScriptActualArgList* args) = 0;
    virtual void clear() = 0;
    virtual uint32_t count() = 0;
    virtual IScriptCommand* command(uint32_t index) = 0;
    virtual IScriptActualArgList* argList(uint32_t index) = 0;
};
