// script_values.h - the host's script values and "IScriptFactory", the
// service that creates and classifies them.
//
// Six kinds: bool, 32-bit int, double, byte string, Unicode string and list.
// Each value is an IKorUnknown answering "IScriptValue" and the interface of
// its kind. Values are born with reference count 0: whoever stores one takes
// the first reference (argument lists, lists and recorded scripts do).
// Strings are copied in, never borrowed, so a value outlives the text it was
// made from.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "kor/kit/korkitobject.h"
#include "kor/services/iscriptfactory.h"
#include "kor/script/iscriptvalue.h"

enum class HostValueKind { Bool, Int, Double, String, Unicode, List, Unknown };

/// The kind of any value, from its type token; Unknown for null or a
/// token this host did not make.
HostValueKind hostValueKind(IScriptValue* value);
/// "bool", "int", "double", "string", "unicode", "list"; null for Unknown.
const char* hostKindName(HostValueKind kind);

/// True with `*out` set for an int or a double value.
bool hostNumberOf(IScriptValue* value, double* out);
/// True with `*out` set to the UTF-8 text of a Unicode value or the bytes of
/// a byte-string value.
bool hostTextOf(IScriptValue* value, std::string* out);

class HostScriptFactory : public KorKitObject<HostScriptFactory, IScriptFactory> {
public:
    static constexpr const char* kClassName = "HostScriptFactory";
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

    /// A deep copy of any value this host can classify (lists element by
    /// element), with count 0; null for null or an unknown kind.
    IScriptValue* clone(IScriptValue* value);
    /// A list holding `values` in order (each takes a reference), count 0.
    IScriptValue* createListOf(std::initializer_list<IScriptValue*> values);
};
