// msvc_host_values.cpp - the host's script values and what holds them.
#include "msvc_host_values.h"

#include <cstring>

#include "msvc_host_stream.h"
#include "msvc_host_system.h"
#include "msvc_host_text.h"

namespace {

// Implements the objects a test host offers through the script interfaces: values of six kinds,
// argument lists, scripts, commands and the factory. They are reference counted, and a container
// takes a reference to what it stores. Values and argument lists count their construction and
// destruction in the two globals here, so a caller can compare the totals. Objects arrive as
// interface pointers; asking queryInterface for "HostValue" leads back to the host's own class,
// which knows its kind and text form. A command records a description of its arguments before its
// body runs.
HostObjectCounts gValueCounts;
HostObjectCounts gArgListCounts;

// The type tokens: one byte each, only their addresses matter.
const char gTokens[6] = {'b', 'i', 'd', 's', 'u', 'l'};
// Indexed by HostKind, and parallel to gTokens. The order must also match the fixed numbers 0 to 5
// in HostFactory's isBool to isList.
const char* const kKindNames[6] = {"bool", "int", "double", "string", "unicode", "list"};

ScriptTypeToken tokenOf(HostKind kind) { return &gTokens[static_cast<int>(kind)]; }
// Compares addresses, not the bytes they point to, so null or a token from elsewhere gives -1.
int kindOfToken(ScriptTypeToken token) {
    for (int i = 0; i < 6; ++i)
        if (token == &gTokens[i]) return i;
    return -1;
}

// A double as Python's repr writes the usual ones: "2.5", "-7.0", "0.125".
void addDouble(HostText& out, double value) {
    // The sign is split off first so that the rest works on a magnitude. Negative zero does not
    // compare below 0 and prints as "0.0".
    if (value < 0) {
        out.add("-");
        value = -value;
    }
    auto whole = static_cast<uint64_t>(value);
    double fraction = value - static_cast<double>(whole);
    // Keeps six decimals, rounded to nearest: for 2.5 the whole part is 2 and scaled is 500000,
    // which prints as "2.5" once the zeros are trimmed.
    auto scaled = static_cast<uint64_t>(fraction * 1000000.0 + 0.5);
    // Rounding can reach a full unit: 0.9999999 scales to 1000000, which must carry into the whole
    // part to give "1.0" instead of seven decimals.
    if (scaled >= 1000000) {
        ++whole;
        scaled -= 1000000;
    }
    out.addUnsigned(whole).add(".");
    char digits[7] = {};
    // Filling all six places from the right keeps leading zeros: 0.05 scales to 50000 and becomes
    // "050000", then "05".
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    // Trailing zeros are trimmed, but the first decimal always stays, so 7 prints as "7.0" and
    // remains recognisable as a double.
    int last = 5;
    while (last > 0 && digits[last] == '0') --last;
    digits[last + 1] = 0;
    out.add(digits);
}

}  // namespace

HostObjectCounts& hostValueCounts() { return gValueCounts; }
HostObjectCounts& hostArgListCounts() { return gArgListCounts; }

// ---------------------------------------------------------------- values

class HostValue : public virtual IScriptValue {
public:
    explicit HostValue(HostKind kind) : kind_(kind) { ++gValueCounts.made; }
    ~HostValue() override { ++gValueCounts.destroyed; }

    const char* kindName() override { return kKindNames[static_cast<int>(kind_)]; }
    // The text is built completely before it is written, so the output is subject to HostText's
    // capacity.
    void print(std::ostream& out) override {
        HostText text;
        printForm(text);
        hostStreamWrite(out, text.text(), text.length());
    }
    ScriptTypeToken type() override { return tokenOf(kind_); }

    HostKind kind() const { return kind_; }
    /// The value's own text form, which print writes.
    virtual void printForm(HostText& out) = 0;
    // The form the checks compare: it puts the kind's name in front, and strings are quoted and
    // escaped, where printForm gives the bare text.
    virtual void describe(HostText& out) = 0;

protected:
    /// The names every value answers, then its kind's interface.
    template <typename Kind>
    void answer(const char* name, void** out, Kind* kind, const char* kindName) {
        // Each pointer is cast to the exact type its name stands for before it becomes a void*.
        // The base subobjects can lie at different addresses, so a receiver may only cast back to
        // that same type. The derived class passes in its kind's interface because this base does
        // not know it.
        korAnswerQuery(name, out,
                       {
                           {"HostValue", static_cast<HostValue*>(this), KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IScriptValue", static_cast<IScriptValue*>(this), KorListing::kInterface},
                           {kindName, kind, KorListing::kInterface},
                       });
    }

private:
    // Fixed at construction; kindName and type are both derived from it, so they cannot disagree.
    HostKind kind_;
};

namespace {

// The pattern for all six kinds: HostValue supplies the kind, the counting and the printing, the
// kind's interface supplies the access to the content, and queryInterface joins the two through
// answer.
class HostBool final : public HostValue, public virtual IScriptValueBool {
public:
    explicit HostBool(bool value) : HostValue(HostKind::kBool), value_(value) {}
    void set(bool value) override { value_ = value; }
    bool get() override { return value_; }
    void printForm(HostText& out) override { out.add(value_ ? "True" : "False"); }
    void describe(HostText& out) override { out.add("bool ").add(value_ ? "True" : "False"); }
    void queryInterface(const char* name, void** out, bool) override {
        answer(name, out, static_cast<IScriptValueBool*>(this), "IScriptValueBool");
    }
    const char* className() const override { return "HostBool"; }

private:
    bool value_;
};

class HostInt final : public HostValue, public virtual IScriptValueInt {
public:
    explicit HostInt(int32_t value) : HostValue(HostKind::kInt), value_(value) {}
    void set(int32_t value) override { value_ = value; }
    int32_t get() override { return value_; }
    void printForm(HostText& out) override { out.addInt(value_); }
    // The value 2 is described as "int 2" but printed as "2".
    void describe(HostText& out) override { out.add("int ").addInt(value_); }
    void queryInterface(const char* name, void** out, bool) override {
        answer(name, out, static_cast<IScriptValueInt*>(this), "IScriptValueInt");
    }
    const char* className() const override { return "HostInt"; }

private:
    int32_t value_;
};

class HostDouble final : public HostValue, public virtual IScriptValueDouble {
public:
    explicit HostDouble(double value) : HostValue(HostKind::kDouble), value_(value) {}
    void set(double value) override { value_ = value; }
    double get() override { return value_; }
    void printForm(HostText& out) override { addDouble(out, value_); }
    // add returns the text it was called on, so addDouble continues right after the prefix:
    // "double 2.5".
    void describe(HostText& out) override { addDouble(out.add("double "), value_); }
    void queryInterface(const char* name, void** out, bool) override {
        answer(name, out, static_cast<IScriptValueDouble*>(this), "IScriptValueDouble");
    }
    const char* className() const override { return "HostDouble"; }

private:
    double value_;
};

class HostString final : public HostValue, public virtual IScriptValueString {
public:
    explicit HostString(const char* value) : HostValue(HostKind::kString), value_(value) {}
    void set(const KorCString& value) override { value_ = value.c_str(); }
    // A copy of the host's own: the caller frees it, through its module's
    // pool or the allocator named in the block.
    KorCString get() override { return KorCString(value_.c_str()); }
    void printForm(HostText& out) override { out.add(value_.c_str()); }
    // Escaping keeps the description in printable ASCII on one line, whatever bytes the string
    // holds; printForm writes those bytes unchanged.
    void describe(HostText& out) override { out.add("string '").addEscaped(value_.c_str()).add("'"); }
    void queryInterface(const char* name, void** out, bool) override {
        answer(name, out, static_cast<IScriptValueString*>(this), "IScriptValueString");
    }
    const char* className() const override { return "HostString"; }

private:
    KorCString value_;
};

class HostUnicode final : public HostValue, public virtual IScriptValueUnicodeString {
public:
    explicit HostUnicode(const KorWString& value) : HostValue(HostKind::kUnicode), value_(value) {}
    void set(const KorWString& value) override { value_ = value; }
    KorWString get() override { return KorWString(value_); }
    void printForm(HostText& out) override { out.add(value_.utf8()); }
    void describe(HostText& out) override { out.add("unicode u'").addUnits(value_.wide()).add("'"); }
    void queryInterface(const char* name, void** out, bool) override {
        answer(name, out, static_cast<IScriptValueUnicodeString*>(this), "IScriptValueUnicodeString");
    }
    const char* className() const override { return "HostUnicode"; }

private:
    KorWString value_;
};

// A list with a fixed capacity that holds one reference to each element from append until its own
// destruction.
class HostList final : public HostValue, public virtual IScriptValueList {
public:
    static constexpr uint32_t kMax = 32;
    HostList() : HostValue(HostKind::kList) {}
    ~HostList() override {
        for (uint32_t i = 0; i < count_; ++i) items_[i]->release();
    }
    uint32_t count() override { return count_; }
    void append(IScriptValue* value) override {
        // A null value or a 33rd element is ignored without notice: no reference is taken and the
        // count stays as it is. A caller that needs to know must compare count before and after.
        if (!value || count_ >= kMax) return;
        value->addRef();
        items_[count_++] = value;
    }
    // The element is lent: no reference is added, so a caller that keeps it beyond the list's life
    // must take its own. An index past the end gives null.
    IScriptValue* at(uint32_t index) override { return index < count_ ? items_[index] : nullptr; }
    void printForm(HostText& out) override {
        out.add("[");
        for (uint32_t i = 0; i < count_; ++i) {
            if (i) out.add(", ");
            // Elements are stored by interface, so the host's class has to be asked for. An
            // element that does not answer to "HostValue" leaves nothing but its separator.
            void* found = nullptr;
            items_[i]->queryInterface("HostValue", &found);
            if (found) static_cast<HostValue*>(found)->printForm(out);
        }
        out.add("]");
    }
    void describe(HostText& out) override {
        out.add("list [");
        for (uint32_t i = 0; i < count_; ++i) {
            if (i) out.add(", ");
            // Goes back through hostDescribe, so nested lists recurse: "list [int 1, list [double
            // 2.5]]".
            hostDescribe(items_[i], out);
        }
        out.add("]");
    }
    void queryInterface(const char* name, void** out, bool) override {
        answer(name, out, static_cast<IScriptValueList*>(this), "IScriptValueList");
    }
    const char* className() const override { return "HostList"; }

private:
    IScriptValue* items_[kMax] = {};
    uint32_t count_ = 0;
};

// Starting from null makes an object that does not know the name come out as null. The cast back
// is valid because HostValue::answer stored exactly a HostValue pointer under this name.
HostValue* asHostValue(IScriptValue* value) {
    if (!value) return nullptr;
    void* found = nullptr;
    value->queryInterface("HostValue", &found);
    return static_cast<HostValue*>(found);
}

}  // namespace

int32_t hostKindOf(IScriptValue* value) {
    // A null value also ends up as -1.
    HostValue* v = asHostValue(value);
    return v ? static_cast<int32_t>(v->kind()) : -1;
}

// Accepts null and objects of other modules, and gives each its own text, so a failed comparison
// shows which of the two it was.
void hostDescribe(IScriptValue* value, HostText& out) {
    if (HostValue* v = asHostValue(value))
        v->describe(out);
    else
        out.add(value ? "(not a value of this host)" : "(null)");
}

// None of these makers calls addRef. Whoever stores the object takes the reference, as
// HostList::append and HostArg do.
IScriptValue* hostMakeBool(bool value) { return new HostBool(value); }
IScriptValue* hostMakeInt(int32_t value) { return new HostInt(value); }
IScriptValue* hostMakeDouble(double value) { return new HostDouble(value); }
IScriptValue* hostMakeString(const char* value) { return new HostString(value); }
IScriptValue* hostMakeUnicode(const KorWString& value) { return new HostUnicode(value); }
IScriptValue* hostMakeList() { return new HostList(); }

// The list must not be null. An object without the list interface is left alone, and the limits of
// HostList::append apply to the element.
void hostListAppend(IScriptValue* list, IScriptValue* element) {
    void* found = nullptr;
    list->queryInterface("IScriptValueList", &found);
    if (found) static_cast<IScriptValueList*>(found)->append(element);
}

// ---------------------------------------------------------------- arguments

namespace {

// Ties a name to a value and holds a reference to that value for its whole life. The value must
// not be null, which HostArgList::put checks before it creates one.
class HostArg final : public IScriptActualArg {
public:
    HostArg(const KorCString& name, IScriptValue* value) : name_(name.c_str()), value_(value) { value_->addRef(); }
    ~HostArg() override { value_->release(); }
    const KorCString& name() override { return name_; }
    IScriptValue* value() override { return value_; }
    void queryInterface(const char* name, void** out, bool) override {
        korAnswerQuery(name, out,
                       {
                           {"HostArg", this, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IScriptActualArg", static_cast<IScriptActualArg*>(this), KorListing::kInterface},
                       });
    }
    const char* className() const override { return "HostArg"; }

private:
    KorCString name_;
    IScriptValue* value_;
};

// Owns its HostArg objects through one reference each; releasing them in turn releases the values.
// The named flag is only reported by isNamed: add and addNamed work the same whichever way it is
// set.
class HostArgList final : public IScriptActualArgList {
public:
    static constexpr uint32_t kMax = 16;
    explicit HostArgList(bool named) : named_(named) { ++gArgListCounts.made; }
    ~HostArgList() override {
        for (uint32_t i = 0; i < count_; ++i) args_[i]->release();
        ++gArgListCounts.destroyed;
    }
    bool isNamed() override { return named_; }
    void addNamed(const KorCString& name, IScriptValue* value) override { put(name, value); }
    // A positional argument is one with an empty name, which is how hostDescribeArgs tells the two
    // apart.
    void add(IScriptValue* value) override { put(KorCString(), value); }
    // Searches in order of insertion, so the first of several arguments with the same name wins.
    // The result is lent, and null means not found.
    IScriptActualArg* find(const KorCString& name) override {
        for (uint32_t i = 0; i < count_; ++i)
            if (args_[i]->name().equals(name.c_str())) return args_[i];
        return nullptr;
    }
    uint32_t count() override { return count_; }
    IScriptActualArg* at(uint32_t index) override { return index < count_ ? args_[index] : nullptr; }
    void queryInterface(const char* name, void** out, bool) override {
        korAnswerQuery(name, out,
                       {
                           {"HostArgList", this, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IScriptActualArgList", static_cast<IScriptActualArgList*>(this), KorListing::kInterface},
                       });
    }
    const char* className() const override { return "HostArgList"; }

private:
    void put(const KorCString& name, IScriptValue* value) {
        // Null values and a 17th argument are dropped silently, before anything is allocated.
        if (!value || count_ >= kMax) return;
        auto* arg = new HostArg(name, value);
        // This is the list's own reference, the one its destructor gives back.
        arg->addRef();
        args_[count_++] = arg;
    }

    bool named_;
    HostArg* args_[kMax] = {};
    uint32_t count_ = 0;
};

// Records calls as two parallel arrays: the command at an index belongs to the argument list at
// the same index, and both are kept alive by a reference.
class HostScript final : public IScript {
public:
    static constexpr uint32_t kMax = 16;
    ~HostScript() override { clear(); }
    void append(IScriptCommand* command, IScriptActualArgList* args) override {
        // An entry is stored whole or not at all, so the two arrays always have the same length.
        if (count_ >= kMax || !command || !args) return;
        command->addRef();
        args->addRef();
        commands_[count_] = command;
        lists_[count_++] = args;
    }
    void clear() override {
        while (count_ > 0) {
            // The count drops before the releases, so an entry is already out of reach through
            // command and argList when its objects may be destroyed. The old pointers stay in the
            // arrays; only the count says which entries are valid.
            --count_;
            commands_[count_]->release();
            lists_[count_]->release();
        }
    }
    uint32_t count() override { return count_; }
    IScriptCommand* command(uint32_t index) override { return index < count_ ? commands_[index] : nullptr; }
    IScriptActualArgList* argList(uint32_t index) override { return index < count_ ? lists_[index] : nullptr; }
    void queryInterface(const char* name, void** out, bool) override {
        korAnswerQuery(name, out,
                       {
                           {"HostScript", this, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                           {"IScript", static_cast<IScript*>(this), KorListing::kInterface},
                       });
    }
    const char* className() const override { return "HostScript"; }

private:
    IScriptCommand* commands_[kMax] = {};
    IScriptActualArgList* lists_[kMax] = {};
    uint32_t count_ = 0;
};

}  // namespace

IScriptActualArgList* hostMakeArgList(bool named) { return new HostArgList(named); }

void hostDescribeArgs(IScriptActualArgList* args, HostText& out) {
    if (!args) {
        out.add("(no list)");
        return;
    }
    out.add(args->isNamed() ? "named:" : "positional:");
    for (uint32_t i = 0; i < args->count(); ++i) {
        IScriptActualArg* arg = args->at(i);
        // The first argument follows the colon after a space, later ones after a comma. An empty
        // list therefore ends at the colon: "positional:".
        out.add(i ? ", " : " ");
        if (!arg) {
            out.add("(null)");
            continue;
        }
        // A named argument reads "x=int 2"; one without a name shows its value alone.
        if (!arg->name().isEmpty()) out.add(arg->name().c_str()).add("=");
        hostDescribe(arg->value(), out);
    }
}

// ---------------------------------------------------------------- factory

IScript* HostFactory::createScript() {
    // The index into calls is the method's position among the factory's slots, from 0 here to 15
    // for isList. Inserting or moving a method means renumbering these.
    ++calls[0];
    return new HostScript();
}
// The match is exact and case-sensitive. A null or unknown name gives a null token, yet the call
// is still counted.
ScriptTypeToken HostFactory::typeNamed(const char* kind) {
    ++calls[1];
    for (int i = 0; i < 6; ++i)
        if (kind && std::strcmp(kind, kKindNames[i]) == 0) return &gTokens[i];
    return nullptr;
}
IScriptActualArgList* HostFactory::createArgList(bool named) {
    ++calls[2];
    return hostMakeArgList(named);
}
const char* HostFactory::typeName(ScriptTypeToken type) {
    ++calls[3];
    // A token that is not one of the host's own gives a null name.
    int k = kindOfToken(type);
    return k < 0 ? nullptr : kKindNames[k];
}
IScriptValue* HostFactory::createBool(bool value) {
    ++calls[4];
    return hostMakeBool(value);
}
IScriptValue* HostFactory::createInt(int32_t value) {
    ++calls[5];
    return hostMakeInt(value);
}
IScriptValue* HostFactory::createDouble(double value) {
    ++calls[6];
    return hostMakeDouble(value);
}
IScriptValue* HostFactory::createString(const KorCString& value) {
    ++calls[7];
    return hostMakeString(value.c_str());
}
IScriptValue* HostFactory::createUnicodeString(const KorWString& value) {
    ++calls[8];
    return hostMakeUnicode(value);
}
IScriptValue* HostFactory::createList() {
    ++calls[9];
    return hostMakeList();
}
// The comma operator counts the call first and then returns the comparison. An unknown token has
// kind -1 and so fails all six tests.
bool HostFactory::isBool(ScriptTypeToken type) { return ++calls[10], kindOfToken(type) == 0; }
bool HostFactory::isInt(ScriptTypeToken type) { return ++calls[11], kindOfToken(type) == 1; }
bool HostFactory::isDouble(ScriptTypeToken type) { return ++calls[12], kindOfToken(type) == 2; }
bool HostFactory::isString(ScriptTypeToken type) { return ++calls[13], kindOfToken(type) == 3; }
bool HostFactory::isUnicodeString(ScriptTypeToken type) { return ++calls[14], kindOfToken(type) == 4; }
bool HostFactory::isList(ScriptTypeToken type) { return ++calls[15], kindOfToken(type) == 5; }

void HostFactory::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostFactory", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IScriptFactory", static_cast<IScriptFactory*>(this), KorListing::kInterface},
                   });
}

// ---------------------------------------------------------------- commands

HostCommand::HostCommand(const char* name, HostCommandBody body) : name_(name), body_(body) {}

// The count and the argument description are updated before the body runs, so they hold even when
// the body fails or changes the list. The return value is the body's own.
bool HostCommand::execute(IScriptActualArgList* args, IScriptValue** result) {
    ++executed;
    HostText text;
    hostDescribeArgs(args, text);
    // HostText can hold up to 2047 characters but lastArgs only 1023 plus the terminator, so a
    // longer description is cut.
    size_t n = text.length() < sizeof lastArgs - 1 ? text.length() : sizeof lastArgs - 1;
    std::memcpy(lastArgs, text.text(), n);
    lastArgs[n] = 0;
    return body_(*this, args, result);
}

void HostCommand::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostCommand", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IScriptCommand", static_cast<IScriptCommand*>(this), KorListing::kInterface},
                   });
}

void HostCommandSet::add(HostCommand* command) {
    // A 17th command is ignored without notice and gets no reference. The command itself must not
    // be null.
    if (count_ >= kMax) return;
    command->addRef();
    commands_[count_++] = command;
}

// Returns the command added first if several share the name, and null if there is none. The
// pointer is lent.
HostCommand* HostCommandSet::named(const char* name) const {
    for (int i = 0; i < count_; ++i)
        if (commands_[i]->name().equals(name)) return commands_[i];
    return nullptr;
}

IScriptCommand* HostCommandSet::findCommand(const KorCString& name) { return named(name.c_str()); }
IScriptCommand* HostCommandSet::item(int32_t index) {
    // The index is signed, so negative values need their own test.
    return index >= 0 && index < count_ ? commands_[index] : nullptr;
}

void HostCommandSet::queryInterface(const char* name, void** out, bool) {
    korAnswerQuery(name, out,
                   {
                       {"HostCommandSet", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IScriptCommandSet", static_cast<IScriptCommandSet*>(this), KorListing::kInterface},
                   });
}
