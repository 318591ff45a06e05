// script_engine.h - the host's "IScriptEngine": hands each script error
// message it is shown to an optional listener at once and keeps the last
// kMessagesKept of them, so a long run that fails often stays bounded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kor/korwstring.h"
#include "kor/services/iscriptengine.h"

class HostScriptEngine final : public virtual IScriptEngine {
public:
    /// Called with each message as UTF-8, in the order received.
    using Listener = std::function<void(const std::string& utf8Message)>;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    static constexpr size_t kMessagesKept = 1000;

    /// The last kMessagesKept messages, oldest first, as UTF-8 (surrogate
    /// pairs joined).
    const std::vector<std::string>& messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }

    // The host's own slots: this host has no use for them.
    int32_t engineSlot0() override { return 0; }
    int32_t engineSlot1() override { return 0; }
    int32_t engineSlot2() override { return 0; }
    int32_t engineSlot3() override { return 0; }
    int32_t engineSlot4() override { return 0; }
    int32_t engineSlot5() override { return 0; }
    int32_t engineSlot6() override { return 0; }
    int32_t engineSlot7() override { return 0; }
    int32_t engineSlot8() override { return 0; }
    int32_t engineSlot9() override { return 0; }
    int32_t engineSlot10() override { return 0; }
    int32_t engineSlot11() override { return 0; }
    int32_t engineSlot12() override { return 0; }
    int32_t engineSlot13() override { return 0; }
    int32_t engineSlot14() override { return 0; }
    void reportScriptError(const KorWString& message, int32_t flags) override;

    /// A message from the host itself (a command explaining its failure),
    /// kept and passed on like one from the interpreter.
    void report(const std::string& utf8Message);
    /// The same, keeping the message's own storage (a long report is not copied).
    void report(std::string&& utf8Message);

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "HostScriptEngine"; }

private:
    std::vector<std::string> messages_;
    Listener listener_;
};
