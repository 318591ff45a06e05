// korkitcommands.h - the host kit's script commands: a command made from a
// function, and the command table handed to IScriptInterpreter::initialize.
//
//   KorKitCommandSet commands;
//   commands.add("greet", [&](IScriptActualArgList* args, IScriptValue** result) {
//       *result = factory.createString(KorCString("hello"));
//       return true;
//   });
//
// The table holds a reference on each command and must outlive the
// interpreter's use of it (it is not owned by the plug-in). Names are
// copied in.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korhashmap.h"
#include "kor/korptr.h"
#include "kor/script/iscriptcommand.h"

class KorKitCommand final : public KorKitObject<KorKitCommand, IScriptCommand> {
public:
    static constexpr const char* kClassName = "KorKitCommand";
    /// Runs the command: `*result` a new value (count 0) or left null; false
    /// when the command failed.
    using Body = std::function<bool(IScriptActualArgList* args, IScriptValue** result)>;

    /// A null `name` makes a command without a name (its text pointer null).
    KorKitCommand(const char* name, Body body, const char* prototype = "", const char* description = "")
        : name_(name),
          body_(std::move(body)),
          prototype_(prototype ? prototype : ""),
          description_(description ? description : "") {}

    const KorCString& name() override { return name_; }
    const char* prototype() override { return prototype_.c_str(); }
    const char* description() override { return description_.c_str(); }
    /// Runs the body; false for a null list or result pointer, without a
    /// body, and should anything escape the body, since no exception may
    /// cross the interface.
    bool execute(IScriptActualArgList* args, IScriptValue** result) override {
        if (!args || !result || !body_) return false;
        ++executions_;
        try {
            return body_(args, result);
        } catch (...) {
            return false;
        }
    }

    /// Executions that reached the body.
    int executions() const { return executions_; }
    /// An empty body makes every later execution fail.
    void setBody(Body body) { body_ = std::move(body); }

private:
    KorCString name_;
    Body body_;
    std::string prototype_;
    std::string description_;
    int executions_ = 0;
};

/// The command table, in the order of adding; the first command of a name
/// is the one found by it.
class KorKitCommandSet final : public KorKitObject<KorKitCommandSet, IScriptCommandSet> {
public:
    static constexpr const char* kClassName = "KorKitCommandSet";

    /// Appends `command` (taking a reference); nothing for null. Commands
    /// added after the interpreter built its module get no Python function.
    void add(IScriptCommand* command) {
        if (!command) return;
        commands_.emplace_back(command);
        if (command->name().text()) {
            IScriptCommand*& slot = byName_.findOrInsert(command->name());
            if (!slot) slot = command;
        }
    }
    /// Makes, appends and returns a command (the table holds it).
    KorKitCommand* add(const char* name, KorKitCommand::Body body, const char* prototype = "",
                       const char* description = "") {
        auto* command = new KorKitCommand(name, std::move(body), prototype, description);
        add(command);
        return command;
    }

    int32_t count() override { return static_cast<int32_t>(commands_.size()); }
    /// Null for no such command or a null name.
    IScriptCommand* findCommand(const KorCString& name) override {
        // A script calls the same command over and over with the same name
        // text; comparing the name is cheaper than hashing it.
        const char* text = name.text();
        if (text && text == lastText_) {
            IScriptCommand* last = lastCommand_;
            if (std::strcmp(text, lastName_) == 0) return last;
        }
        return findByHash(name);
    }
    /// Null outside 0 to count - 1.
    IScriptCommand* item(int32_t index) override {
        if (index < 0 || static_cast<size_t>(index) >= commands_.size()) return nullptr;
        return commands_[static_cast<size_t>(index)].get();
    }

private:
    // Out of line, so that the repeated call above saves no registers.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    IScriptCommand*
    findByHash(const KorCString& name) {
        const char* text = name.text();
        if (!text) return nullptr;
        const auto* node = byName_.find(name);
        if (!node) return nullptr;
        lastText_ = text;
        lastName_ = node->key.text();
        lastCommand_ = node->value;
        return node->value;
    }

    std::vector<IPtr<IScriptCommand>> commands_;
    // Every call from a script looks its command up by name.
    KorHashMap<KorCString, KorCString::HashFunc, IScriptCommand*> byName_{nextPrime(64)};
    // The last command found and the name text it was asked for by.
    const char* lastText_ = nullptr;
    const char* lastName_ = nullptr;  // the table's copy of that command's name
    IScriptCommand* lastCommand_ = nullptr;
};
