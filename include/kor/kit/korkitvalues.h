// korkitvalues.h - the host kit's ready script value model: the six value
// kinds, argument lists, recorded scripts and the "IScriptFactory" service
// that makes and classifies them.
//
// Every object is born with reference count 0; whoever stores one takes the
// first reference (lists, argument lists and scripts do, for what they
// hold). Texts are copied in. Offer one KorKitScriptFactory as
// "IScriptFactory": the plug-in runs nothing without it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"
#include "kor/services/iscriptfactory.h"

namespace korkit {

enum class Kind { Bool, Int, Double, String, Unicode, List };

/// A type token is the address of its kind's name here: distinct and stable.
inline const char* const kKindNames[] = {"bool", "int", "double", "string", "unicode", "list"};

inline ScriptTypeToken tokenOf(Kind kind) { return &kKindNames[static_cast<int>(kind)]; }

/// The kind name of a token of this model, or null.
inline const char* kindNameOf(ScriptTypeToken token) {
    for (const char* const& name : kKindNames)
        if (token == &name) return name;
    return nullptr;
}

/// Writes a double as Python writes a float: shortest round-trip digits, a
/// ".0" on integral values.
inline void printDouble(std::ostream& out, double value) {
    if (std::isnan(value)) {
        out << "nan";
        return;
    }
    if (std::isinf(value)) {
        out << (value < 0 ? "-inf" : "inf");
        return;
    }
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    const std::string digits(text, end);
    out << digits;
    if (digits.find_first_of(".en") == std::string::npos) out << ".0";
}

template <typename Self, typename KindInterface, Kind K>
class Value : public KorKitObject<Self, IScriptValue, KindInterface> {
public:
    const char* kindName() override { return kKindNames[static_cast<int>(K)]; }
    ScriptTypeToken type() override { return tokenOf(K); }
};

}  // namespace korkit

class KorKitBool : public korkit::Value<KorKitBool, IScriptValueBool, korkit::Kind::Bool> {
public:
    static constexpr const char* kClassName = "KorKitBool";
    explicit KorKitBool(bool value) : value_(value) {}
    void print(std::ostream& out) override { out << (value_ ? "True" : "False"); }
    void set(bool value) override { value_ = value; }
    bool get() override { return value_; }

private:
    bool value_;
};

class KorKitInt : public korkit::Value<KorKitInt, IScriptValueInt, korkit::Kind::Int> {
public:
    static constexpr const char* kClassName = "KorKitInt";
    explicit KorKitInt(int32_t value) : value_(value) {}
    void print(std::ostream& out) override { out << value_; }
    void set(int32_t value) override { value_ = value; }
    int32_t get() override { return value_; }

private:
    int32_t value_;
};

class KorKitDouble : public korkit::Value<KorKitDouble, IScriptValueDouble, korkit::Kind::Double> {
public:
    static constexpr const char* kClassName = "KorKitDouble";
    explicit KorKitDouble(double value) : value_(value) {}
    void print(std::ostream& out) override { korkit::printDouble(out, value_); }
    void set(double value) override { value_ = value; }
    double get() override { return value_; }

private:
    double value_;
};

class KorKitString : public korkit::Value<KorKitString, IScriptValueString, korkit::Kind::String> {
public:
    static constexpr const char* kClassName = "KorKitString";
    explicit KorKitString(const KorCString& value) : value_(value.c_str()) {}
    void print(std::ostream& out) override { out << value_.c_str(); }
    void set(const KorCString& value) override { value_ = value.c_str(); }
    KorCString get() override { return value_; }

private:
    KorCString value_;
};

class KorKitUnicode
    : public korkit::Value<KorKitUnicode, IScriptValueUnicodeString, korkit::Kind::Unicode> {
public:
    static constexpr const char* kClassName = "KorKitUnicode";
    explicit KorKitUnicode(const KorWString& value) : value_(value) {}
    /// The text as UTF-8.
    void print(std::ostream& out) override {
        const char* text = value_.utf8();
        out << (text ? text : "");
    }
    void set(const KorWString& value) override { value_ = value; }
    KorWString get() override { return value_; }

private:
    KorWString value_;
};

class KorKitList : public korkit::Value<KorKitList, IScriptValueList, korkit::Kind::List> {
public:
    static constexpr const char* kClassName = "KorKitList";
    /// "[a, b]" with each element's own text form.
    void print(std::ostream& out) override {
        out << '[';
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i) out << ", ";
            items_[i]->print(out);
        }
        out << ']';
    }
    uint32_t count() override { return static_cast<uint32_t>(items_.size()); }
    void append(IScriptValue* value) override {
        if (value) items_.emplace_back(value);
    }
    IScriptValue* at(uint32_t index) override { return index < items_.size() ? items_[index].get() : nullptr; }

private:
    std::vector<IPtr<IScriptValue>> items_;
};

/// One actual argument; holds a reference on its value.
class KorKitArg : public KorKitObject<KorKitArg, IScriptActualArg> {
public:
    static constexpr const char* kClassName = "KorKitArg";
    KorKitArg(const KorCString& name, IScriptValue* value) : name_(name.c_str()), value_(value) {}
    const KorCString& name() override { return name_; }
    IScriptValue* value() override { return value_.get(); }

private:
    KorCString name_;
    IPtr<IScriptValue> value_;
};

class KorKitArgList : public KorKitObject<KorKitArgList, IScriptActualArgList> {
public:
    static constexpr const char* kClassName = "KorKitArgList";
    explicit KorKitArgList(bool named) : named_(named) {}
    bool isNamed() override { return named_; }
    void addNamed(const KorCString& name, IScriptValue* value) override {
        args_.emplace_back(new KorKitArg(name, value));
    }
    void add(IScriptValue* value) override { args_.emplace_back(new KorKitArg(KorCString(), value)); }
    IScriptActualArg* find(const KorCString& name) override {
        for (IPtr<IScriptActualArg>& arg : args_)
            if (arg->name() == name) return arg.get();
        return nullptr;
    }
    uint32_t count() override { return static_cast<uint32_t>(args_.size()); }
    IScriptActualArg* at(uint32_t index) override { return index < args_.size() ? args_[index].get() : nullptr; }

private:
    bool named_;
    std::vector<IPtr<IScriptActualArg>> args_;
};

/// A recorded sequence of command calls; holds a reference on each part.
class KorKitScript : public KorKitObject<KorKitScript, IScript> {
public:
    static constexpr const char* kClassName = "KorKitScript";
    void append(IScriptCommand* command, IScriptActualArgList* args) override {
        calls_.push_back({IPtr<IScriptCommand>(command), IPtr<IScriptActualArgList>(args)});
    }
    void clear() override { calls_.clear(); }
    uint32_t count() override { return static_cast<uint32_t>(calls_.size()); }
    IScriptCommand* command(uint32_t index) override {
        return index < calls_.size() ? calls_[index].command.get() : nullptr;
    }
    IScriptActualArgList* argList(uint32_t index) override {
        return index < calls_.size() ? calls_[index].args.get() : nullptr;
    }

private:
    struct Call {
        IPtr<IScriptCommand> command;
        IPtr<IScriptActualArgList> args;
    };
    std::vector<Call> calls_;
};

/// "IScriptFactory": makes the values above and classifies their tokens.
class KorKitScriptFactory : public KorKitObject<KorKitScriptFactory, IScriptFactory> {
public:
    static constexpr const char* kClassName = "KorKitScriptFactory";
    IScript* createScript() override { return new KorKitScript(); }
    ScriptTypeToken typeNamed(const char* kind) override {
        if (kind)
            for (const char* const& name : korkit::kKindNames)
                if (std::string(name) == kind) return &name;
        return nullptr;
    }
    IScriptActualArgList* createArgList(bool named) override { return new KorKitArgList(named); }
    const char* typeName(ScriptTypeToken type) override { return korkit::kindNameOf(type); }
    IScriptValue* createBool(bool value) override { return new KorKitBool(value); }
    IScriptValue* createInt(int32_t value) override { return new KorKitInt(value); }
    IScriptValue* createDouble(double value) override { return new KorKitDouble(value); }
    IScriptValue* createString(const KorCString& value) override { return new KorKitString(value); }
    IScriptValue* createUnicodeString(const KorWString& value) override { return new KorKitUnicode(value); }
    IScriptValue* createList() override { return new KorKitList(); }
    bool isBool(ScriptTypeToken type) override { return is(type, korkit::Kind::Bool); }
    bool isInt(ScriptTypeToken type) override { return is(type, korkit::Kind::Int); }
    bool isDouble(ScriptTypeToken type) override { return is(type, korkit::Kind::Double); }
    bool isString(ScriptTypeToken type) override { return is(type, korkit::Kind::String); }
    bool isUnicodeString(ScriptTypeToken type) override { return is(type, korkit::Kind::Unicode); }
    bool isList(ScriptTypeToken type) override { return is(type, korkit::Kind::List); }

private:
    static bool is(ScriptTypeToken type, korkit::Kind kind) { return type && type == korkit::tokenOf(kind); }
};
