// msvc_host_values.h - the host's script values (the six kinds), argument
// lists, commands, command table, recorded scripts and their factory.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"
#include "kor/korwstring.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"
#include "kor/services/iscriptfactory.h"

class HostText;

enum class HostKind : int32_t { kBool, kInt, kDouble, kString, kUnicode, kList };

/// How many of the host's values, argument lists and arguments were made
/// and destroyed (the deleting destructor of their last release).
struct HostObjectCounts {
    int64_t made = 0;
    int64_t destroyed = 0;
};
HostObjectCounts& hostValueCounts();
HostObjectCounts& hostArgListCounts();

/// The kind of a value of this host, or -1 for another module's object.
int32_t hostKindOf(IScriptValue* value);
/// A value's text as the checks compare it: "int 2", "unicode u'\u00e9'",
/// "list [int 1, double 2.5]".
void hostDescribe(IScriptValue* value, HostText& out);

IScriptValue* hostMakeBool(bool value);
IScriptValue* hostMakeInt(int32_t value);
IScriptValue* hostMakeDouble(double value);
IScriptValue* hostMakeString(const char* value);
IScriptValue* hostMakeUnicode(const KorWString& value);
IScriptValue* hostMakeList();
/// Appends to a list value of this host.
void hostListAppend(IScriptValue* list, IScriptValue* element);

IScriptActualArgList* hostMakeArgList(bool named);

class HostFactory : public IScriptFactory {
public:
    IScript* createScript() override;
    ScriptTypeToken typeNamed(const char* kind) override;
    IScriptActualArgList* createArgList(bool named) override;
    const char* typeName(ScriptTypeToken type) override;
    IScriptValue* createBool(bool value) override;
    IScriptValue* createInt(int32_t value) override;
    IScriptValue* createDouble(double value) override;
    IScriptValue* createString(const KorCString& value) override;
    IScriptValue* createUnicodeString(const KorWString& value) override;
    IScriptValue* createList() override;
    bool isBool(ScriptTypeToken type) override;
    bool isInt(ScriptTypeToken type) override;
    bool isDouble(ScriptTypeToken type) override;
    bool isString(ScriptTypeToken type) override;
    bool isUnicodeString(ScriptTypeToken type) override;
    bool isList(ScriptTypeToken type) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostFactory"; }

    /// Calls of each slot (0 to 15) by the plug-in.
    int64_t calls[16] = {};
};

class HostCommand;
/// A command's body: its argument list (lent) and where its result goes.
using HostCommandBody = bool (*)(HostCommand& self, IScriptActualArgList* args, IScriptValue** result);

class HostCommand : public IScriptCommand {
public:
    HostCommand(const char* name, HostCommandBody body);
    const KorCString& name() override { return name_; }
    /// Null for a command the host declares wrongly: the plug-in reports
    /// that as a failed check and fails the call.
    const char* prototype() override { return prototype_; }
    void setPrototype(const char* prototype) { prototype_ = prototype; }
    const char* description() override { return "a command of the MSVC-ABI test host"; }
    bool execute(IScriptActualArgList* args, IScriptValue** result) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostCommand"; }

    int64_t executed = 0;
    /// The arguments of the last call, described ("positional: int 1, ...").
    char lastArgs[1024] = {};

private:
    KorCString name_;
    HostCommandBody body_;
    const char* prototype_ = "(...)";
};

class HostCommandSet : public IScriptCommandSet {
public:
    static constexpr int kMax = 16;
    /// Adds a command; the set takes a reference.
    void add(HostCommand* command);
    HostCommand* named(const char* name) const;
    int32_t count() override { return count_; }
    IScriptCommand* findCommand(const KorCString& name) override;
    IScriptCommand* item(int32_t index) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostCommandSet"; }

private:
    HostCommand* commands_[kMax] = {};
    int count_ = 0;
};

/// The arguments of a list, described: "positional: bool True, int 2".
void hostDescribeArgs(IScriptActualArgList* args, HostText& out);
