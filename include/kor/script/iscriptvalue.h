// iscriptvalue.h - the host's script values: booleans, 32-bit integers,
// doubles, byte strings, Unicode strings and lists.
//
// A value is an IScriptValue; its kind-specific interface is reached with
// queryInterface by the names below. New values start with no reference.
// Values handed to the plug-in (command results, list elements) are used
// within the call; the plug-in takes a reference on what it keeps.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kor/korcstring.h"
#include "kor/korobject.h"
#include "kor/services/iscriptfactory.h"

class KorWString;

class IScriptValue : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptValue";
    /// Slot 0: the kind as static text ("bool", "int", "double", "string",
    /// "unicode", "list").
    virtual const char* kindName() = 0;
    /// Slot 1: writes the value's own text form.
    virtual void print(std::ostream& out) = 0;
    /// Slot 2: the opaque type token, only ever handed to IScriptFactory.
    virtual ScriptTypeToken type() = 0;
};

class IScriptValueBool : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptValueBool";
    virtual void set(bool value) = 0;
    virtual bool get() = 0;
};

class IScriptValueInt : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptValueInt";
    virtual void set(int32_t value) = 0;
    virtual int32_t get() = 0;
};

class IScriptValueDouble : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptValueDouble";
    virtual void set(double value) = 0;
    virtual double get() = 0;
};

class IScriptValueString : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptValueString";
    virtual void set(const KorCString& value) = 0;
    /// The text, possibly lent by the value (a borrowing string): valid
    /// while the value lives and is not set again; copy it to keep it.
    virtual KorCString get() = 0;
};

class IScriptValueUnicodeString : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptValueUnicodeString";
    virtual void set(const KorWString& value) = 0;
    /// The units, possibly lent as the byte string's text is.
    virtual KorWString get() = 0;
};

class IScriptValueList : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptValueList";
    virtual uint32_t count() = 0;
    /// Slot 1: appends `value`; the list takes a reference.
    virtual void append(IScriptValue* value) = 0;
    /// Slot 2: element `index` from 0 (no reference added), or null.
    virtual IScriptValue* at(uint32_t index) = 0;
};
