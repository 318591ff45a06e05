// script_commands.cpp - argument lists, commands, the command table and
// recorded scripts.
#include "script_commands.h"

#include <cstring>
#include <new>

#include "script_values.h"

// Implements script arguments and their lists, commands that run a handler, a table that finds
// commands by name, and recorded calls. A list builds its first entries inside itself and puts
// later ones on the heap. Inline entries pass their reference counting to the list, so holding one
// keeps the whole list alive. The table's name index and last-lookup cache are bare pointers,
// which stay valid because the table holds a reference on each command and never removes one.
HostActualArg::HostActualArg(const char* name, IScriptValue* value, IKorUnknown* owner)
    : value_(value), owner_(owner) {
    // A union member is not constructed automatically, so both branches must build a string in
    // place before name_ can be used.
    if (name)
        ::new (&name_) KorCString(name);
    else
        ::new (&name_) KorCString();
    value_->addRef();
}

HostActualArg::~HostActualArg() {
    if (name_.isOwned()) name_.~KorCString();
    value_->release();
}

// Counted in the object, as HostCounted counts, unless it lives in a list.
void HostActualArg::addRef() {
    if (owner_)
        owner_->addRef();
    else
        ++refCount_;
}

// An inline argument must never reach `delete this`, since its memory is part of the list.
// Releasing the owner may destroy this argument, so nothing may touch it afterwards.
void HostActualArg::release() {
    if (owner_)
        owner_->release();
    else if (--refCount_ == 0)
        delete this;
}

int32_t HostActualArg::refCount() const { return owner_ ? owner_->refCount() : refCount_; }

HostArgList::~HostArgList() {
    // Only filled slots hold objects: with 4 entries 4 destructors run here; with 9 entries 6 run
    // here and more_ releases the other 3.
    const uint32_t inlined = count_ < kInlineCount ? count_ : kInlineCount;
    for (uint32_t i = 0; i < inlined; ++i) inlineArg(i)->~HostActualArg();
}

void HostArgList::append(const char* name, IScriptValue* value) {
    // The inline argument gets the list as owner without taking a reference, which would keep the
    // list alive forever.
    if (count_ < kInlineCount)
        ::new (slots_[count_].bytes)
            HostActualArg(name, value, static_cast<IScriptActualArgList*>(this));
    else
        more_.emplace_back(new HostActualArg(name, value));
    // Raised last, so an entry whose construction throws is not counted and the destructor leaves
    // its slot alone.
    ++count_;
}

void HostArgList::addNamed(const KorCString& name, IScriptValue* value) {
    if (!named_ || !value || name.isEmpty()) {
        korDispose(value);
        return;
    }
    append(name.text(), value);
}

void HostArgList::add(IScriptValue* value) {
    if (named_ || !value) {
        korDispose(value);
        return;
    }
    append(nullptr, value);
}

IScriptActualArg* HostArgList::find(const KorCString& name) {
    if (name.isEmpty()) return nullptr;
    for (uint32_t i = 0; i < count_; ++i) {
        IScriptActualArg* arg = at(i);
        if (arg->name() == name) return arg;
    }
    return nullptr;
}

IScriptActualArg* HostArgList::at(uint32_t index) {
    if (index >= count_) return nullptr;
    return index < kInlineCount ? inlineArg(index) : more_[index - kInlineCount].get();
}

HostScriptCommand::HostScriptCommand(const char* name, const char* prototype,
                                     const char* description, HostCommandHandler handler)
    : name_(name),
      prototype_(prototype ? prototype : ""),
      description_(description ? description : ""),
      handler_(std::move(handler)) {}

bool HostScriptCommand::execute(IScriptActualArgList* args, IScriptValue** result) {
    if (!args || !result || !handler_) return false;
    // Counted before the handler runs, so failed and throwing calls count, while calls refused
    // above do not.
    ++executions_;
    try {
        return handler_(args, result);
    } catch (...) {
        return false;
    }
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
    const char* text = name.text();
    // Equal pointers alone prove nothing, because a buffer can be refilled with another name.
    // Before the first hit lastText_ is null and cannot equal `text`, so lastCommand_ is not used
    // while null.
    if (!text) return nullptr;
    // A script calls the same command over and over with the same name
    // text; comparing the name is cheaper than hashing it.
    if (text == lastText_ && std::strcmp(text, lastCommand_->name().text()) == 0)
        return lastCommand_;
    const auto* node = byName_.find(name);
    if (!node) return nullptr;
    lastText_ = text;
    lastCommand_ = node->value;
    return node->value;
}

IScriptCommand* HostCommandSet::item(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= commands_.size()) return nullptr;
    return commands_[static_cast<size_t>(index)].get();
}

void HostScript::append(IScriptCommand* command, IScriptActualArgList* args) {
    // Half an entry is never stored, so command(i) and argList(i) belong to the same call.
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
