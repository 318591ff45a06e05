// script_engine.cpp - collecting and passing on script error messages.
#include "script_engine.h"

#include "script_text.h"

void HostScriptEngine::reportScriptError(const KorWString& message, int32_t) {
    // Nothing a listener throws may reach the interpreter that reported.
    try {
        report(hostUtf8(message));
    } catch (...) {
    }
}

void HostScriptEngine::report(const std::string& utf8Message) { report(std::string(utf8Message)); }

void HostScriptEngine::report(std::string&& utf8Message) {
    if (messages_.size() == kMessagesKept) messages_.erase(messages_.begin());
    messages_.push_back(std::move(utf8Message));
    // The listener may run a script that reports again; it gets its own copy.
    if (listener_) listener_(std::string(messages_.back()));
}
