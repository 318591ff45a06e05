// script_values.cpp - the six value classes and the factory.
#include "script_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "host_counted.h"
#include "recycled.h"
#include "script_commands.h"
#include "script_text.h"

namespace {

// A type token is the address of its kind's entry here, so tokens are
// distinct, stable for the process and classifiable without a lookup.
struct KindEntry {
    HostValueKind kind;
    const char* name;
};
// The order follows HostValueKind, because tokenOf and hostKindName index this table by the
// enumerator's value. A new kind needs its entry at the matching position, with Unknown kept last
// in the enumeration.
const KindEntry kKinds[] = {
    {HostValueKind::Bool, "bool"},     {HostValueKind::Int, "int"},
    {HostValueKind::Double, "double"}, {HostValueKind::String, "string"},
    {HostValueKind::Unicode, "unicode"}, {HostValueKind::List, "list"},
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

ScriptTypeToken tokenOf(HostValueKind kind) { return &kKinds[static_cast<int>(kind)]; }

// Compares addresses and does not read through the token, so a null one or one made elsewhere
// simply gives null.
const KindEntry* entryOf(ScriptTypeToken token) {
    for (const KindEntry& entry : kKinds)
        if (token == &entry) return &entry;
    return nullptr;
}

bool tokenIs(ScriptTypeToken token, HostValueKind kind) { return token && token == tokenOf(kind); }

/// The shortest text that reads back as the same double, laid out as
/// Python writes floats: fixed notation for exponents -4 to 15, else
/// scientific; integral values keep a ".0" so that they read as doubles.
void printDouble(std::ostream& out, double value) {
    // NaN and the infinities have to leave first: their printed forms hold no 'e', so the strchr
    // below would return null for them.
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
    // Tries one more significant digit each round until the text reads back as the same double:
    // 0.1 stops in the first round with 1e-01, 0.25 in the second with 2.5e-01. Seventeen digits
    // are enough for any double, so that count needs no check.
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    // Needed when the loop runs out at 17, since the text then still holds the 16-digit try. After
    // a break it writes the same text again.
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    // The exponent comes from the rounded text, so it matches the digits that are printed: 1e-05
    // gives -5 and stays scientific.
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    if (exponent < -4 || exponent >= 16) {
        out << text;
        return;
    }
    // Digits left after the point: 1234.5 has five digits and exponent 3, so 5 - 1 - 3 = 1
    // decimal. 1500 has two digits and exponent 3, which would give -2 and becomes 0.
    const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
    // The longest fixed text fits the 40 bytes: 17 digits at exponent -4 need 20 decimals, 23
    // characters with sign, zero and point.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    out << text;
    if (decimals == 0) out << ".0";
}

/// A string inside a list, quoted so that the list's text reads back as
/// the same list.
void printQuoted(std::ostream& out, const std::string& text) {
    out << '"';
    for (char c : text) {
        // The backslash is escaped along with the quote; otherwise a text ending in a backslash
        // would swallow the closing quote.
        if (c == '\\' || c == '"') out << '\\';
        out << c;
    }
    out << '"';
}

// Asks a value for the interface of its kind. The cast relies on queryInterface storing a pointer
// of exactly that interface type, and `out` starts as null so that a value which stores nothing
// yields null. Callers use the result without releasing it.
template <typename KindInterface>
KindInterface* kindInterfaceOf(IScriptValue* value) {
    void* out = nullptr;
    value->queryInterface(KindInterface::lookupName, &out);
    return static_cast<KindInterface*>(out);
}

// The bool, int and double classes share one shape: the number is held directly, and type()
// returns the address of the kind's table entry, by which hostValueKind recognizes the value.
class HostBoolValue final : public KorKitObject<HostBoolValue, IScriptValue, IScriptValueBool>,
                            public HostCounted,
                            public HostRecycled<HostBoolValue> {
public:
    static constexpr const char* kClassName = "HostBoolValue";
    explicit HostBoolValue(bool value) : value_(value) {}
    const char* kindName() override { return "bool"; }
    void print(std::ostream& out) override { out << (value_ ? "True" : "False"); }
    ScriptTypeToken type() override { return tokenOf(HostValueKind::Bool); }
    void set(bool value) override { value_ = value; }
    bool get() override { return value_; }

private:
    bool value_;
};

class HostIntValue final : public KorKitObject<HostIntValue, IScriptValue, IScriptValueInt>,
                           public HostCounted,
                           public HostRecycled<HostIntValue> {
public:
    static constexpr const char* kClassName = "HostIntValue";
    explicit HostIntValue(int32_t value) : value_(value) {}
    const char* kindName() override { return "int"; }
    void print(std::ostream& out) override { out << value_; }
    ScriptTypeToken type() override { return tokenOf(HostValueKind::Int); }
    void set(int32_t value) override { value_ = value; }
    int32_t get() override { return value_; }

private:
    int32_t value_;
};

class HostDoubleValue final : public KorKitObject<HostDoubleValue, IScriptValue, IScriptValueDouble>,
                              public HostCounted,
                              public HostRecycled<HostDoubleValue> {
public:
    static constexpr const char* kClassName = "HostDoubleValue";
    explicit HostDoubleValue(double value) : value_(value) {}
    const char* kindName() override { return "double"; }
    void print(std::ostream& out) override { printDouble(out, value_); }
    ScriptTypeToken type() override { return tokenOf(HostValueKind::Double); }
    void set(double value) override { value_ = value; }
    double get() override { return value_; }

private:
    double value_;
};

/// A byte string; a short text is kept inside the value itself.
class HostStringValue final : public KorKitObject<HostStringValue, IScriptValue, IScriptValueString>,
                              public HostCounted,
                              public HostRecycled<HostStringValue> {
public:
    static constexpr const char* kClassName = "HostStringValue";
    explicit HostStringValue(const KorCString& value) { assign(value.text()); }
    // Copying is ruled out because text_ may point into this object's own short_; a memberwise
    // copy would point into the other value's buffer.
    HostStringValue(const HostStringValue&) = delete;
    HostStringValue& operator=(const HostStringValue&) = delete;
    const char* kindName() override { return "string"; }
    void print(std::ostream& out) override {
        // A null text prints nothing; streaming a null char pointer would be undefined.
        if (text_) out << text_;
    }
    ScriptTypeToken type() override { return tokenOf(HostValueKind::String); }
    void set(const KorCString& value) override { assign(value.text()); }
    // Lends the text: a caller reads it while it holds the value, and a
    // string that borrows is copied before anything writes to it. A copy per
    // call would be allocated here and freed by the caller, often in another
    // module's pool.
    KorCString get() override { return KorCString(KorCString::Borrow, text_); }

private:
    // Counts the terminating zero, so texts of up to 31 bytes stay inline.
    static constexpr size_t kInlineBytes = 32;

    /// A null text stays null (it converts to None); `text` may be this
    /// value's own.
    void assign(const char* text) {
        if (!text) {
            long_.clear();
            text_ = nullptr;
            return;
        }
        const size_t size = std::strlen(text) + 1;
        if (size <= kInlineBytes) {
            // The bytes are moved before long_ is cleared, because `text` may lie in long_ and
            // would be lost in the other order. It may also lie in short_, where the ranges
            // overlap, hence memmove.
            std::memmove(short_, text, size);
            long_.clear();
            text_ = short_;
        } else {
            // The right side is built before the assignment replaces the old contents, so a `text`
            // that lies in long_ can still be read while it is copied.
            long_ = KorCString(text);
            // Taken after the assignment, because text_ has to point at the block long_ holds now.
            text_ = long_.text();
        }
    }

    // Null, or the start of the current text in short_ or long_. Changes go through assign, which
    // keeps the pointer and the storage in step.
    const char* text_ = nullptr;
    // Left uninitialized; its bytes mean something only while text_ points here.
    char short_[kInlineBytes];
    KorCString long_;
};

class HostUnicodeValue final : public KorKitObject<HostUnicodeValue, IScriptValue, IScriptValueUnicodeString>,
                               public HostCounted,
                               public HostRecycled<HostUnicodeValue> {
public:
    static constexpr const char* kClassName = "HostUnicodeValue";
    // Goes through hostOwnedCopy because the argument may borrow units that its owner frees after
    // the call.
    explicit HostUnicodeValue(const KorWString& value) : value_(hostOwnedCopy(value)) {}
    const char* kindName() override { return "unicode"; }
    // Printed alone, a text has no quotes and no u prefix; those appear only inside a list.
    void print(std::ostream& out) override { out << hostUtf8(value_); }
    ScriptTypeToken type() override { return tokenOf(HostValueKind::Unicode); }
    void set(const KorWString& value) override { value_ = hostOwnedCopy(value); }
    // Lends the units, as the byte string does.
    KorWString get() override { return KorWString(KorWString::Borrow, value_.wide()); }

private:
    KorWString value_;
};

// An ordered list that holds a reference on each element. Elements are stored, not copied, so a
// value placed in two lists is the same object in both, and a later set on it shows in both.
class HostListValue final : public KorKitObject<HostListValue, IScriptValue, IScriptValueList>,
                            public HostCounted,
                            public HostRecycled<HostListValue> {
public:
    static constexpr const char* kClassName = "HostListValue";
    const char* kindName() override { return "list"; }
    void print(std::ostream& out) override {
        out << '[';
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i) out << ", ";
            IScriptValue* item = items_[i].get();
            std::string text;
            // Texts are quoted here and other elements print themselves, nested lists through this
            // same method. The int 1, the byte string a and the Unicode text b print as [1, "a",
            // u"b"].
            const HostValueKind kind = hostValueKind(item);
            if (kind == HostValueKind::String && hostTextOf(item, &text)) {
                printQuoted(out, text);
            } else if (kind == HostValueKind::Unicode && hostTextOf(item, &text)) {
                out << 'u';
                printQuoted(out, text);
            } else {
                // Also takes elements whose token this host did not make, and a text value that
                // would not give its text.
                item->print(out);
            }
        }
        out << ']';
    }
    ScriptTypeToken type() override { return tokenOf(HostValueKind::List); }
    uint32_t count() override { return static_cast<uint32_t>(items_.size()); }
    // A null element could neither be printed nor converted; it is refused.
    void append(IScriptValue* value) override {
        if (value) items_.emplace_back(value);
    }
    // The list keeps its own reference and hands out a plain pointer, so a caller that needs the
    // element for longer than the list holds it must take a reference.
    IScriptValue* at(uint32_t index) override {
        return index < items_.size() ? items_[index].get() : nullptr;
    }

private:
    std::vector<IPtr<IScriptValue>> items_;
};

}  // namespace

HostValueKind hostValueKind(IScriptValue* value) {
    if (!value) return HostValueKind::Unknown;
    // The token alone decides, not the class behind it. That is why the readers below still ask
    // for the kind's interface and test the result before using it.
    const KindEntry* entry = entryOf(value->type());
    return entry ? entry->kind : HostValueKind::Unknown;
}

const char* hostKindName(HostValueKind kind) {
    const int index = static_cast<int>(kind);
    // Unknown has the value 6, equal to kKindCount, so the range check turns it into null before
    // the table is read.
    return index >= 0 && index < kKindCount ? kKinds[index].name : nullptr;
}

// A 32-bit int converts to double exactly. A bool does not count as a number here, and `*out` is
// left untouched when the answer is false.
bool hostNumberOf(IScriptValue* value, double* out) {
    switch (hostValueKind(value)) {
        case HostValueKind::Int:
            if (auto* v = kindInterfaceOf<IScriptValueInt>(value)) {
                *out = v->get();
                return true;
            }
            return false;
        case HostValueKind::Double:
            if (auto* v = kindInterfaceOf<IScriptValueDouble>(value)) {
                *out = v->get();
                return true;
            }
            return false;
        default:
            return false;
    }
}

// The bytes of a byte string are passed on as they are, without a check that they are UTF-8; only
// the Unicode kind is converted. `*out` is left untouched when the answer is false.
bool hostTextOf(IScriptValue* value, std::string* out) {
    switch (hostValueKind(value)) {
        case HostValueKind::String:
            // get() returns a temporary string; the assignment to a std::string copies the bytes
            // before that temporary goes away.
            if (auto* v = kindInterfaceOf<IScriptValueString>(value)) {
                *out = v->get().c_str();
                return true;
            }
            return false;
        case HostValueKind::Unicode:
            if (auto* v = kindInterfaceOf<IScriptValueUnicodeString>(value)) {
                *out = hostUtf8(v->get());
                return true;
            }
            return false;
        default:
            return false;
    }
}

IScript* HostScriptFactory::createScript() { return new HostScript(); }

// The reverse of typeName, using the same table: "int" gives the token whose name is "int". A null
// or unlisted name gives a null token.
ScriptTypeToken HostScriptFactory::typeNamed(const char* kind) {
    if (!kind) return nullptr;
    for (const KindEntry& entry : kKinds)
        if (korNameIs(kind, entry.name)) return &entry;
    return nullptr;
}

IScriptActualArgList* HostScriptFactory::createArgList(bool named) {
    return new HostArgList(named);
}

// The name is a literal in the table, so it stays valid for the whole process and the caller must
// not free it.
const char* HostScriptFactory::typeName(ScriptTypeToken type) {
    const KindEntry* entry = entryOf(type);
    return entry ? entry->name : nullptr;
}

// Nothing here keeps a created value. The caller either stores it somewhere that takes a reference
// or gives it up through korDispose, as clone does with an unfinished list.
IScriptValue* HostScriptFactory::createBool(bool value) { return new HostBoolValue(value); }
IScriptValue* HostScriptFactory::createInt(int32_t value) { return new HostIntValue(value); }
IScriptValue* HostScriptFactory::createDouble(double value) { return new HostDoubleValue(value); }
IScriptValue* HostScriptFactory::createString(const KorCString& value) {
    return new HostStringValue(value);
}
IScriptValue* HostScriptFactory::createUnicodeString(const KorWString& value) {
    return new HostUnicodeValue(value);
}
IScriptValue* HostScriptFactory::createList() { return new HostListValue(); }

// The six tests compare tokens only, so each is false for null and for a token from elsewhere.
bool HostScriptFactory::isBool(ScriptTypeToken type) { return tokenIs(type, HostValueKind::Bool); }
bool HostScriptFactory::isInt(ScriptTypeToken type) { return tokenIs(type, HostValueKind::Int); }
bool HostScriptFactory::isDouble(ScriptTypeToken type) {
    return tokenIs(type, HostValueKind::Double);
}
bool HostScriptFactory::isString(ScriptTypeToken type) {
    return tokenIs(type, HostValueKind::String);
}
bool HostScriptFactory::isUnicodeString(ScriptTypeToken type) {
    return tokenIs(type, HostValueKind::Unicode);
}
bool HostScriptFactory::isList(ScriptTypeToken type) { return tokenIs(type, HostValueKind::List); }

// Copies are made through the create methods, which take their own copy of a text that get() may
// only lend, so the result does not depend on the source value.
IScriptValue* HostScriptFactory::clone(IScriptValue* value) {
    switch (hostValueKind(value)) {
        case HostValueKind::Bool:
            if (auto* v = kindInterfaceOf<IScriptValueBool>(value)) return createBool(v->get());
            return nullptr;
        case HostValueKind::Int:
            if (auto* v = kindInterfaceOf<IScriptValueInt>(value)) return createInt(v->get());
            return nullptr;
        case HostValueKind::Double:
            if (auto* v = kindInterfaceOf<IScriptValueDouble>(value)) return createDouble(v->get());
            return nullptr;
        case HostValueKind::String:
            if (auto* v = kindInterfaceOf<IScriptValueString>(value)) return createString(v->get());
            return nullptr;
        case HostValueKind::Unicode:
            if (auto* v = kindInterfaceOf<IScriptValueUnicodeString>(value))
                return createUnicodeString(v->get());
            return nullptr;
        case HostValueKind::List: {
            auto* source = kindInterfaceOf<IScriptValueList>(value);
            if (!source) return nullptr;
            IScriptValue* copy = createList();
            // A second view of the same object as `copy`, used only to fill it; there is still one
            // object to return or dispose of.
            auto* target = kindInterfaceOf<IScriptValueList>(copy);
            for (uint32_t i = 0; i < source->count(); ++i) {
                IScriptValue* element = clone(source->at(i));
                // One element that cannot be cloned fails the whole copy. append would silently
                // skip the null, and the later elements would move to other positions.
                if (!element) {
                    korDispose(copy);  // the elements copied so far go with it
                    return nullptr;
                }
                // append takes the first reference on the element, so from here on the new list
                // owns it. An empty source skips the loop and gives an empty list, not null.
                target->append(element);
            }
            return copy;
        }
        // Listed by name instead of a default, so that a compiler which checks switches can point
        // out a kind added to the enumeration but not handled here.
        case HostValueKind::Unknown:
            return nullptr;
    }
    return nullptr;
}

// Values fresh from the create methods can be passed directly, since the list takes their first
// reference. append skips a null, so two values with a null between them give a list of count 2.
IScriptValue* HostScriptFactory::createListOf(std::initializer_list<IScriptValue*> values) {
    IScriptValue* list = createList();
    auto* items = kindInterfaceOf<IScriptValueList>(list);
    for (IScriptValue* value : values) items->append(value);
    return list;
}
