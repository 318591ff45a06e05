// script_engine.h - the host's "IScriptEngine": hands each script error
// message it is shown to an optional listener at once and keeps the last
// kMessagesKept of them, so a long run that fails often stays bounded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/kit/korkitslots.h"
#include "kor/korwstring.h"
#include "kor/services/iscriptengine.h"

// The host's own slots (0 to 14) come from the kit: this host has no use
// for them.
class HostScriptEngine final : public KorKitObject<HostScriptEngine, IScriptEngine>, public KorKitScriptEngineSlots {
public:
    static constexpr const char* kClassName = "HostScriptEngine";
    /// Called with each message as UTF-8, in the order received.
    using Listener = std::function<void(const std::string& utf8Message)>;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    const Listener& listener() const { return listener_; }
    static constexpr size_t kMessagesKept = 1000;

    /// The last kMessagesKept messages, oldest first, as UTF-8 (surrogate
    /// pairs joined).
    const std::vector<std::string>& messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }

    void reportScriptError(const KorWString& message, int32_t flags) override;

    /// A message from the host itself (a command explaining its failure),
    /// kept and passed on like one from the interpreter.
    void report(const std::string& utf8Message);
    /// The same, keeping the message's own storage (a long report is not copied).
    void report(std::string&& utf8Message);

private:
    std::vector<std::string> messages_;
    Listener listener_;
};
