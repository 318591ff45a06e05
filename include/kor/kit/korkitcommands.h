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
// interpreter's use of it (it is not owned by the plug-in).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korptr.h"
#include "kor/script/iscriptcommand.h"

class KorKitCommand : public KorKitObject<KorKitCommand, IScriptCommand> {
public:
    static constexpr const char* kClassName = "KorKitCommand";
    /// Runs the command: `*result` a new value (count 0) or null; false when
    /// the command failed.
    using Body = std::function<bool(IScriptActualArgList* args, IScriptValue** result)>;

    KorKitCommand(const std::string& name, Body body, const std::string& prototype = "",
                  const std::string& description = "")
        : name_(name.c_str()), body_(std::move(body)), prototype_(prototype), description_(description) {}

    const KorCString& name() override { return name_; }
    const char* prototype() override { return prototype_.c_str(); }
    const char* description() override { return description_.c_str(); }
    bool execute(IScriptActualArgList* args, IScriptValue** result) override {
        *result = nullptr;
        return body_ ? body_(args, result) : false;
    }

private:
    KorCString name_;
    Body body_;
    std::string prototype_;
    std::string description_;
};

class KorKitCommandSet : public KorKitObject<KorKitCommandSet, IScriptCommandSet> {
public:
    static constexpr const char* kClassName = "KorKitCommandSet";

    /// Adds a command; commands added after the interpreter built its module
    /// get no Python function.
    KorKitCommand* add(const std::string& name, KorKitCommand::Body body,
                       const std::string& prototype = "", const std::string& description = "") {
        commands_.emplace_back(new KorKitCommand(name, std::move(body), prototype, description));
        return commands_.back().get();
    }

    int32_t count() override { return static_cast<int32_t>(commands_.size()); }
    IScriptCommand* findCommand(const KorCString& name) override {
        for (IPtr<KorKitCommand>& command : commands_)
            if (command->name() == name) return command.get();
        return nullptr;
    }
    IScriptCommand* item(int32_t index) override {
        return index >= 0 && index < count() ? commands_[static_cast<size_t>(index)].get() : nullptr;
    }

private:
    std::vector<IPtr<KorKitCommand>> commands_;
};
