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

#include "kor/korhashmap.h"
#include "kor/korptr.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"

/// One argument: a name (empty when positional) and a value.
class HostActualArg final : public virtual IScriptActualArg {
public:
    HostActualArg(const KorCString& name, IScriptValue* value);
    const KorCString& name() override { return name_; }
    IScriptValue* value() override { return value_.get(); }
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostActualArg"; }

private:
    KorCString name_;
    IPtr<IScriptValue> value_;
};

/// A named or a positional argument list. An entry of the other kind, or a
/// null value, is refused: the value is disposed of when nobody holds it.
class HostArgList final : public virtual IScriptActualArgList {
public:
    explicit HostArgList(bool named) : named_(named) {}
    bool isNamed() override { return named_; }
    void addNamed(const KorCString& name, IScriptValue* value) override;
    void add(IScriptValue* value) override;
    IScriptActualArg* find(const KorCString& name) override;
    uint32_t count() override { return static_cast<uint32_t>(args_.size()); }
    IScriptActualArg* at(uint32_t index) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostArgList"; }

private:
    // Most calls pass a handful of arguments: room for them is made at the
    // first, so that neither an empty list nor a short one regrows.
    static constexpr size_t kTypicalCount = 6;
    bool named_;
    std::vector<IPtr<IScriptActualArg>> args_;
};

/// What a command does: fills `*result` (a new value, count 0) or leaves it
/// null; false when the command failed. Must not throw.
using HostCommandHandler = std::function<bool(IScriptActualArgList* args, IScriptValue** result)>;

class HostScriptCommand final : public virtual IScriptCommand {
public:
    /// A null `name` makes a command without a name (its text pointer null).
    HostScriptCommand(const char* name, const char* prototype, const char* description,
                      HostCommandHandler handler);
    const KorCString& name() override { return name_; }
    const char* prototype() override { return prototype_.c_str(); }
    const char* description() override { return description_.c_str(); }
    /// Runs the handler; false for a null list, and false should anything
    /// escape the handler, since no exception may cross the interface.
    bool execute(IScriptActualArgList* args, IScriptValue** result) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostScriptCommand"; }

    int executions() const { return executions_; }

private:
    KorCString name_;
    std::string prototype_;
    std::string description_;
    HostCommandHandler handler_;
    int executions_ = 0;
};

/// The command table handed to the interpreter, in the order of adding.
class HostCommandSet final : public virtual IScriptCommandSet {
public:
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
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostCommandSet"; }

private:
    std::vector<IPtr<IScriptCommand>> commands_;
    // Every call from a script looks its command up by name.
    KorHashMap<KorCString, KorCString::HashFunc, IScriptCommand*> byName_{nextPrime(64)};
};

/// A recorded sequence of command calls. Null entries are refused.
class HostScript final : public virtual IScript {
public:
    void append(IScriptCommand* command, IScriptActualArgList* args) override;
    void clear() override { entries_.clear(); }
    uint32_t count() override { return static_cast<uint32_t>(entries_.size()); }
    /// Null outside 0 to count - 1, as for argList.
    IScriptCommand* command(uint32_t index) override;
    IScriptActualArgList* argList(uint32_t index) override;
    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostScript"; }

private:
    struct Entry {
        IPtr<IScriptCommand> command;
        IPtr<IScriptActualArgList> args;
    };
    std::vector<Entry> entries_;
};
