// script_commands.cpp - argument lists, commands, the command table and
// recorded scripts.
#include "script_commands.h"

#include "script_values.h"

namespace {

template <typename Self, typename Interface>
void answerQuery(Self* self, const char* name, void** out) {
    korAnswerQuery(name, out, {
        {self->className(), self, KorListing::kClass},
        {"IKorUnknown", static_cast<IKorUnknown*>(self), KorListing::kUnlisted},
        {Interface::lookupName, static_cast<Interface*>(self), KorListing::kInterface},
    });
}

}  // namespace

HostActualArg::HostActualArg(const KorCString& name, IScriptValue* value)
    : name_(name.text()), value_(value) {}

void HostActualArg::queryInterface(const char* name, void** out, bool) {
    answerQuery<HostActualArg, IScriptActualArg>(this, name, out);
}

void HostArgList::addNamed(const KorCString& name, IScriptValue* value) {
    if (!named_ || !value || name.isEmpty()) {
        korDispose(value);
        return;
    }
    if (args_.empty()) args_.reserve(kTypicalCount);
    args_.emplace_back(new HostActualArg(name, value));
}

void HostArgList::add(IScriptValue* value) {
    if (named_ || !value) {
        korDispose(value);
        return;
    }
    if (args_.empty()) args_.reserve(kTypicalCount);
    args_.emplace_back(new HostActualArg(KorCString(), value));
}

IScriptActualArg* HostArgList::find(const KorCString& name) {
    if (name.isEmpty()) return nullptr;
    for (const auto& arg : args_)
        if (arg->name() == name) return arg.get();
    return nullptr;
}

IScriptActualArg* HostArgList::at(uint32_t index) {
    return index < args_.size() ? args_[index].get() : nullptr;
}

void HostArgList::queryInterface(const char* name, void** out, bool) {
    answerQuery<HostArgList, IScriptActualArgList>(this, name, out);
}

HostScriptCommand::HostScriptCommand(const char* name, const char* prototype,
                                     const char* description, HostCommandHandler handler)
    : name_(name),
      prototype_(prototype ? prototype : ""),
      description_(description ? description : ""),
      handler_(std::move(handler)) {}

bool HostScriptCommand::execute(IScriptActualArgList* args, IScriptValue** result) {
    if (!args || !result || !handler_) return false;
    ++executions_;
    try {
        return handler_(args, result);
    } catch (...) {
        return false;
    }
}

void HostScriptCommand::queryInterface(const char* name, void** out, bool) {
    answerQuery<HostScriptCommand, IScriptCommand>(this, name, out);
}

void HostCommandSet::add(IScriptCommand* command) {
    if (!command) return;
    commands_.emplace_back(command);
    // The first command of a name keeps it.
    if (command->name().text()) {
        IScriptCommand*& slot = byName_.findOrInsert(command->name());
        if (!slot) slot = command;
    }
}

HostScriptCommand* HostCommandSet::add(const char* name, const char* prototype,
                                       const char* description, HostCommandHandler handler) {
    auto* command = new HostScriptCommand(name, prototype, description, std::move(handler));
    add(command);
    return command;
}

IScriptCommand* HostCommandSet::findCommand(const KorCString& name) {
    if (!name.text()) return nullptr;
    const auto* node = byName_.find(name);
    return node ? node->value : nullptr;
}

IScriptCommand* HostCommandSet::item(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= commands_.size()) return nullptr;
    return commands_[static_cast<size_t>(index)].get();
}

void HostCommandSet::queryInterface(const char* name, void** out, bool) {
    answerQuery<HostCommandSet, IScriptCommandSet>(this, name, out);
}

void HostScript::append(IScriptCommand* command, IScriptActualArgList* args) {
    if (!command || !args) {
        korDispose(command);
        korDispose(args);
        return;
    }
    entries_.push_back(Entry{IPtr<IScriptCommand>(command), IPtr<IScriptActualArgList>(args)});
}

IScriptCommand* HostScript::command(uint32_t index) {
    return index < entries_.size() ? entries_[index].command.get() : nullptr;
}

IScriptActualArgList* HostScript::argList(uint32_t index) {
    return index < entries_.size() ? entries_[index].args.get() : nullptr;
}

void HostScript::queryInterface(const char* name, void** out, bool) {
    answerQuery<HostScript, IScript>(this, name, out);
}
