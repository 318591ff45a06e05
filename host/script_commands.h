// script_commands.h - the host's script commands, their argument lists, the
// command table and recorded scripts.
//
// Ownership follows the object model: an argument list holds a reference on
// each value, a recorded script on each command and argument list, the
// command table on each command. Names are copied in, never borrowed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korhashmap.h"
#include "kor/korptr.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"
#include "host_counted.h"
#include "recycled.h"

/// One argument: a name (empty when positional) and a value.
///
/// An argument made with an owner lives inside that owner's storage and
/// shares its reference count: a reference on the argument is one on the
/// owner, and the owner destroys the argument with itself.
class HostActualArg final : public KorKitObject<HostActualArg, IScriptActualArg>, public HostRecycled<HostActualArg> {
public:
    static constexpr const char* kClassName = "HostActualArg";
    /// Takes a reference on `value`, which must not be null; copies `name`
    /// (null for a positional argument).
    HostActualArg(const char* name, IScriptValue* value, IKorUnknown* owner = nullptr);
    ~HostActualArg() override;
    HostActualArg(const HostActualArg&) = delete;
    HostActualArg& operator=(const HostActualArg&) = delete;
    const KorCString& name() override { return name_; }
    IScriptValue* value() override { return value_; }
    void addRef() override;
    void release() override;
    int32_t refCount() const override;

private:
    // In a union, so that the destructor can skip a name that owns nothing:
    // positional arguments, most of them, have none.
    union {
        KorCString name_;
    };
    IScriptValue* value_;  // one reference
    IKorUnknown* owner_;
};

/// A named or a positional argument list. An entry of the other kind, or a
/// null value, is refused: the value is disposed of when nobody holds it.
/// The first kInlineCount entries live in the list itself, so a call with a
/// handful of arguments costs no allocation for the list's storage.
class HostArgList final : public KorKitObject<HostArgList, IScriptActualArgList>,
                          public HostCounted,
                          public HostRecycled<HostArgList> {
public:
    static constexpr const char* kClassName = "HostArgList";
    static constexpr uint32_t kInlineCount = 6;

    explicit HostArgList(bool named) : named_(named) {}
    ~HostArgList() override;
    HostArgList(const HostArgList&) = delete;
    HostArgList& operator=(const HostArgList&) = delete;
    bool isNamed() override { return named_; }
    void addNamed(const KorCString& name, IScriptValue* value) override;
    void add(IScriptValue* value) override;
    IScriptActualArg* find(const KorCString& name) override;
    uint32_t count() override { return count_; }
    IScriptActualArg* at(uint32_t index) override;

private:
    void append(const char* name, IScriptValue* value);
    HostActualArg* inlineArg(uint32_t index) {
        return reinterpret_cast<HostActualArg*>(slots_[index].bytes);
    }

    bool named_;
    uint32_t count_ = 0;
    // Entries 0 to kInlineCount - 1 are made in place and owned by the
    // list; the rest are objects of their own in `more_`.
    struct Slot {
        alignas(HostActualArg) unsigned char bytes[sizeof(HostActualArg)];
    };
    Slot slots_[kInlineCount];
    std::vector<IPtr<IScriptActualArg>> more_;
};

/// What a command does: fills `*result` (a new value, count 0) or leaves it
/// null; false when the command failed. Must not throw.
using HostCommandHandler = std::function<bool(IScriptActualArgList* args, IScriptValue** result)>;

class HostScriptCommand final : public KorKitObject<HostScriptCommand, IScriptCommand> {
public:
    static constexpr const char* kClassName = "HostScriptCommand";
    /// A null `name` makes a command without a name (its text pointer null).
    HostScriptCommand(const char* name, const char* prototype, const char* description,
                      HostCommandHandler handler);
    const KorCString& name() override { return name_; }
    const char* prototype() override { return prototype_.c_str(); }
    const char* description() override { return description_.c_str(); }
    /// Runs the handler; false for a null list, and false should anything
    /// escape the handler, since no exception may cross the interface.
    bool execute(IScriptActualArgList* args, IScriptValue** result) override;

    int executions() const { return executions_; }
    /// An empty handler makes every later execution fail.
    void setHandler(HostCommandHandler handler) { handler_ = std::move(handler); }

private:
    KorCString name_;
    std::string prototype_;
    std::string description_;
    HostCommandHandler handler_;
    int executions_ = 0;
};

/// The command table handed to the interpreter, in the order of adding.
class HostCommandSet final : public KorKitObject<HostCommandSet, IScriptCommandSet> {
public:
    static constexpr const char* kClassName = "HostCommandSet";
    /// Appends `command` (taking a reference).
    void add(IScriptCommand* command);
    /// Makes, appends and returns a command.
    HostScriptCommand* add(const char* name, const char* prototype, const char* description,
                           HostCommandHandler handler);

    int32_t count() override { return static_cast<int32_t>(commands_.size()); }
    /// The first command of that name; null for none or a null name.
    IScriptCommand* findCommand(const KorCString& name) override;
    /// Null outside 0 to count - 1.
    IScriptCommand* item(int32_t index) override;

private:
    std::vector<IPtr<IScriptCommand>> commands_;
    // Every call from a script looks its command up by name.
    KorHashMap<KorCString, KorCString::HashFunc, IScriptCommand*> byName_{nextPrime(64)};
    // The last command found and the name text it was asked for by.
    const char* lastText_ = nullptr;
    IScriptCommand* lastCommand_ = nullptr;
};

/// A recorded sequence of command calls. Null entries are refused.
class HostScript final : public KorKitObject<HostScript, IScript> {
public:
    static constexpr const char* kClassName = "HostScript";
    void append(IScriptCommand* command, IScriptActualArgList* args) override;
    void clear() override { entries_.clear(); }
    uint32_t count() override { return static_cast<uint32_t>(entries_.size()); }
    /// Null outside 0 to count - 1, as for argList.
    IScriptCommand* command(uint32_t index) override;
    IScriptActualArgList* argList(uint32_t index) override;

private:
    struct Entry {
        IPtr<IScriptCommand> command;
        IPtr<IScriptActualArgList> args;
    };
    std::vector<Entry> entries_;
};
