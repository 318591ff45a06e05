// korkitvalues.h - the host kit's ready script value model: the six value
// kinds and the "IScriptFactory" service that makes and classifies them,
// with the argument lists and recorded scripts of korkitargs.h.
//
//   IPtr<KorKitScriptFactory> factory(new KorKitScriptFactory());
//   provider.offer<IScriptFactory>(factory.get());   // before the interpreter
//   ...
//   double width;
//   if (!korKitNumberOf(args->at(0)->value(), &width)) return false;
//   *result = factory->createListOf({factory->createInt(1), factory->createString(name)});
//
// Every object is born with reference count 0; whoever stores one takes the
// first reference (lists, argument lists and scripts do, for what they
// hold). Values count in the object and are stored in free lists
// (korkitcounted.h). Texts are copied in; a string value's get() lends its
// text, valid while the value lives unchanged. Offer one
// KorKitScriptFactory as "IScriptFactory": the plug-in runs nothing
// without it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "kor/kit/korkitargs.h"
#include "kor/kit/korkitcounted.h"
#include "kor/kit/korkitobject.h"
#include "kor/korptr.h"
#include "kor/korutf8.h"
#include "kor/korwstring.h"
#include "kor/script/iscriptvalue.h"
#include "kor/services/iscriptfactory.h"

/// The kinds of this model's values; Unknown for a value it did not make.
enum class KorKitKind { kBool, kInt, kDouble, kString, kUnicode, kList, kUnknown };

/// UTF-8 of `length` UTF-16 units. Unlike KorWString::utf8(), which keeps a
/// lone surrogate in its three-byte form, this pairs surrogates and writes
/// U+FFFD for a lone one: the text is for terminals and files.
inline std::string korKitUtf8(const KorWChar* units, size_t length) {
    return korUtf8Of(units, length, KorUtfPolicy::kReplace);
}
inline std::string korKitUtf8(const KorWString& text) {
    return korKitUtf8(text.wide(), static_cast<size_t>(text.length()));
}

namespace korkit {

/// A type token is the address of its kind's name here: distinct, stable for
/// the process and classified without a lookup.
inline const char* const kKindNames[] = {"bool", "int", "double", "string", "unicode", "list"};
constexpr int kKindCount = sizeof kKindNames / sizeof kKindNames[0];

inline ScriptTypeToken tokenOf(KorKitKind kind) { return &kKindNames[static_cast<int>(kind)]; }

inline KorKitKind kindOfToken(ScriptTypeToken token) {
    for (int i = 0; i < kKindCount; ++i)
        if (token == &kKindNames[i]) return static_cast<KorKitKind>(i);
    return KorKitKind::kUnknown;
}

/// The shortest text that reads back as the same double, laid out as Python
/// writes floats: fixed notation for exponents -4 to 15, else scientific;
/// integral values keep a ".0" so that they read as doubles.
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
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    if (exponent < -4 || exponent >= 16) {
        out << text;
        return;
    }
    const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    out << text;
    if (decimals == 0) out << ".0";
}

/// A string inside a list, quoted so that the list's text reads back as the
/// same list.
inline void printQuoted(std::ostream& out, const std::string& text) {
    out << '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out << '\\';
        out << c;
    }
    out << '"';
}

template <typename Self, typename KindInterface, KorKitKind K>
class Value : public KorKitObject<Self, IScriptValue, KindInterface>,
              public KorKitCounted,
              public KorKitRecycled<Self> {
public:
    const char* kindName() override { return kKindNames[static_cast<int>(K)]; }
    ScriptTypeToken type() override { return tokenOf(K); }
};

}  // namespace korkit

/// The kind of any value from its type token; Unknown for null or a token
/// this model did not make.
inline KorKitKind korKitKindOf(IScriptValue* value) {
    return value ? korkit::kindOfToken(value->type()) : KorKitKind::kUnknown;
}

/// "bool", "int", "double", "string", "unicode", "list"; null for Unknown.
inline const char* korKitKindName(KorKitKind kind) {
    const int index = static_cast<int>(kind);
    return index >= 0 && index < korkit::kKindCount ? korkit::kKindNames[index] : nullptr;
}

class KorKitBool final : public korkit::Value<KorKitBool, IScriptValueBool, KorKitKind::kBool> {
public:
    static constexpr const char* kClassName = "KorKitBool";
    explicit KorKitBool(bool value) : value_(value) {}
    void print(std::ostream& out) override { out << (value_ ? "True" : "False"); }
    void set(bool value) override { value_ = value; }
    bool get() override { return value_; }

private:
    bool value_;
};

class KorKitInt final : public korkit::Value<KorKitInt, IScriptValueInt, KorKitKind::kInt> {
public:
    static constexpr const char* kClassName = "KorKitInt";
    explicit KorKitInt(int32_t value) : value_(value) {}
    void print(std::ostream& out) override { out << value_; }
    void set(int32_t value) override { value_ = value; }
    int32_t get() override { return value_; }

private:
    int32_t value_;
};

class KorKitDouble final : public korkit::Value<KorKitDouble, IScriptValueDouble, KorKitKind::kDouble> {
public:
    static constexpr const char* kClassName = "KorKitDouble";
    explicit KorKitDouble(double value) : value_(value) {}
    void print(std::ostream& out) override { korkit::printDouble(out, value_); }
    void set(double value) override { value_ = value; }
    double get() override { return value_; }

private:
    double value_;
};

/// A byte string; a short text is kept inside the value itself. A null text
/// stays null (the plug-in gives Python None for it).
class KorKitString final : public korkit::Value<KorKitString, IScriptValueString, KorKitKind::kString> {
public:
    static constexpr const char* kClassName = "KorKitString";
    explicit KorKitString(const KorCString& value) { assign(value.text()); }
    KorKitString(const KorKitString&) = delete;
    KorKitString& operator=(const KorKitString&) = delete;
    /// The bytes as they are, neither quoted nor escaped.
    void print(std::ostream& out) override {
        if (text_) out << text_;
    }
    void set(const KorCString& value) override { assign(value.text()); }
    // Lends the text: a caller reads it while it holds the value, and a
    // string that borrows is copied before anything writes to it. A copy per
    // call would be allocated here and freed by the caller, often in another
    // module's pool.
    KorCString get() override { return KorCString(KorCString::Borrow, text_); }

private:
    static constexpr size_t kInlineBytes = 32;

    /// `text` may be this value's own.
    void assign(const char* text) {
        if (!text) {
            long_.clear();
            text_ = nullptr;
            return;
        }
        const size_t size = std::strlen(text) + 1;
        if (size <= kInlineBytes) {
            std::memmove(short_, text, size);
            long_.clear();
            text_ = short_;
        } else {
            long_ = KorCString(text);
            text_ = long_.text();
        }
    }

    const char* text_ = nullptr;
    char short_[kInlineBytes];
    KorCString long_;
};

class KorKitUnicode final : public korkit::Value<KorKitUnicode, IScriptValueUnicodeString, KorKitKind::kUnicode> {
public:
    static constexpr const char* kClassName = "KorKitUnicode";
    explicit KorKitUnicode(const KorWString& value) { assign(value); }
    /// The text as UTF-8 (korKitUtf8).
    void print(std::ostream& out) override { out << korKitUtf8(value_); }
    void set(const KorWString& value) override { assign(value); }
    // Lends the units, as the byte string does.
    KorWString get() override { return KorWString(KorWString::Borrow, value_.wide()); }

private:
    // The units in a block of the value's own: a borrowed text may belong to
    // a caller that frees it once the call returns.
    void assign(const KorWString& value) {
        KorWString copy;
        if (!value.isEmpty()) copy = value.wide();
        value_ = std::move(copy);
    }

    KorWString value_;
};

class KorKitList final : public korkit::Value<KorKitList, IScriptValueList, KorKitKind::kList> {
public:
    static constexpr const char* kClassName = "KorKitList";
    /// "[a, b]": strings in double quotes with \ and " escaped (u"..." for
    /// Unicode), the rest in their own text form.
    void print(std::ostream& out) override;
    uint32_t count() override { return static_cast<uint32_t>(items_.size()); }
    // A null element could neither be printed nor converted; it is refused.
    void append(IScriptValue* value) override {
        if (value) items_.emplace_back(value);
    }
    IScriptValue* at(uint32_t index) override { return index < items_.size() ? items_[index].get() : nullptr; }

private:
    std::vector<IPtr<IScriptValue>> items_;
};

/// True with `*out` set for an int or a double value.
inline bool korKitNumberOf(IScriptValue* value, double* out) {
    switch (korKitKindOf(value)) {
        case KorKitKind::kInt:
            if (auto* v = korQuery<IScriptValueInt>(value)) {
                *out = v->get();
                return true;
            }
            return false;
        case KorKitKind::kDouble:
            if (auto* v = korQuery<IScriptValueDouble>(value)) {
                *out = v->get();
                return true;
            }
            return false;
        default:
            return false;
    }
}

/// True with `*out` set to the bytes of a byte-string value or the UTF-8
/// (korKitUtf8) of a Unicode value.
inline bool korKitTextOf(IScriptValue* value, std::string* out) {
    switch (korKitKindOf(value)) {
        case KorKitKind::kString:
            if (auto* v = korQuery<IScriptValueString>(value)) {
                *out = v->get().c_str();
                return true;
            }
            return false;
        case KorKitKind::kUnicode:
            if (auto* v = korQuery<IScriptValueUnicodeString>(value)) {
                *out = korKitUtf8(v->get());
                return true;
            }
            return false;
        default:
            return false;
    }
}

inline void KorKitList::print(std::ostream& out) {
    out << '[';
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out << ", ";
        IScriptValue* item = items_[i].get();
        std::string text;
        const KorKitKind kind = korKitKindOf(item);
        if (kind == KorKitKind::kString && korKitTextOf(item, &text)) {
            korkit::printQuoted(out, text);
        } else if (kind == KorKitKind::kUnicode && korKitTextOf(item, &text)) {
            out << 'u';
            korkit::printQuoted(out, text);
        } else {
            item->print(out);
        }
    }
    out << ']';
}

/// "IScriptFactory": makes the values above, argument lists and recorded
/// scripts, and classifies the tokens of its values.
class KorKitScriptFactory : public KorKitObject<KorKitScriptFactory, IScriptFactory> {
public:
    static constexpr const char* kClassName = "KorKitScriptFactory";
    IScript* createScript() override { return new KorKitScript(); }
    ScriptTypeToken typeNamed(const char* kind) override {
        if (kind)
            for (int i = 0; i < korkit::kKindCount; ++i)
                if (korNameIs(kind, korkit::kKindNames[i])) return &korkit::kKindNames[i];
        return nullptr;
    }
    IScriptActualArgList* createArgList(bool named) override { return KorKitArgList::make(named); }
    const char* typeName(ScriptTypeToken type) override { return korKitKindName(korkit::kindOfToken(type)); }
    IScriptValue* createBool(bool value) override { return new KorKitBool(value); }
    IScriptValue* createInt(int32_t value) override { return new KorKitInt(value); }
    IScriptValue* createDouble(double value) override { return new KorKitDouble(value); }
    IScriptValue* createString(const KorCString& value) override { return new KorKitString(value); }
    IScriptValue* createUnicodeString(const KorWString& value) override { return new KorKitUnicode(value); }
    IScriptValue* createList() override { return new KorKitList(); }
    bool isBool(ScriptTypeToken type) override { return is(type, KorKitKind::kBool); }
    bool isInt(ScriptTypeToken type) override { return is(type, KorKitKind::kInt); }
    bool isDouble(ScriptTypeToken type) override { return is(type, KorKitKind::kDouble); }
    bool isString(ScriptTypeToken type) override { return is(type, KorKitKind::kString); }
    bool isUnicodeString(ScriptTypeToken type) override { return is(type, KorKitKind::kUnicode); }
    bool isList(ScriptTypeToken type) override { return is(type, KorKitKind::kList); }

    /// A deep copy of a value of this model (lists element by element), with
    /// count 0; null for null or a value of an unknown kind, also inside a
    /// list (nothing of the partial copy is left).
    IScriptValue* clone(IScriptValue* value) {
        switch (korKitKindOf(value)) {
            case KorKitKind::kBool:
                if (auto* v = korQuery<IScriptValueBool>(value)) return createBool(v->get());
                return nullptr;
            case KorKitKind::kInt:
                if (auto* v = korQuery<IScriptValueInt>(value)) return createInt(v->get());
                return nullptr;
            case KorKitKind::kDouble:
                if (auto* v = korQuery<IScriptValueDouble>(value)) return createDouble(v->get());
                return nullptr;
            case KorKitKind::kString:
                if (auto* v = korQuery<IScriptValueString>(value)) return createString(v->get());
                return nullptr;
            case KorKitKind::kUnicode:
                if (auto* v = korQuery<IScriptValueUnicodeString>(value)) return createUnicodeString(v->get());
                return nullptr;
            case KorKitKind::kList:
                return cloneList(value);
            case KorKitKind::kUnknown:
                return nullptr;
        }
        return nullptr;
    }

    /// A list holding `values` in order (each takes a reference), count 0.
    IScriptValue* createListOf(std::initializer_list<IScriptValue*> values) {
        IScriptValue* list = createList();
        IScriptValueList* items = korQuery<IScriptValueList>(list);
        for (IScriptValue* value : values) items->append(value);
        return list;
    }

private:
    static bool is(ScriptTypeToken type, KorKitKind kind) { return type && type == korkit::tokenOf(kind); }

    IScriptValue* cloneList(IScriptValue* value) {
        IScriptValueList* source = korQuery<IScriptValueList>(value);
        if (!source) return nullptr;
        IScriptValue* copy = createList();
        IScriptValueList* target = korQuery<IScriptValueList>(copy);
        for (uint32_t i = 0; i < source->count(); ++i) {
            IScriptValue* element = clone(source->at(i));
            if (!element) {
                korDispose(copy);  // the elements copied so far go with it
                return nullptr;
            }
            target->append(element);
        }
        return copy;
    }
};
