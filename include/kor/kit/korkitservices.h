// korkitservices.h - the host kit's ready services a plug-in asks for:
// "IScriptEngine" (script errors), "IKorDirService" (folders by key),
// "IKorAssertHandlerCB" (failed checks) and "IDataStore" (settings by key).
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/kit/korkitslots.h"
#include "kor/korwstring.h"
#include "kor/services/ikorasserthandlercb.h"
#include "kor/services/idatastore.h"
#include "kor/services/ikordirservice.h"
#include "kor/services/iscriptengine.h"

/// Keeps every script error as UTF-8 and writes it to a stream (standard
/// error unless told otherwise; null writes nothing).
class KorKitScriptEngine : public KorKitObject<KorKitScriptEngine, IScriptEngine>, public KorKitScriptEngineSlots {
public:
    static constexpr const char* kClassName = "KorKitScriptEngine";
    explicit KorKitScriptEngine(std::ostream* out = &std::cerr) : out_(out) {}

    void reportScriptError(const KorWString& message, int32_t) override {
        const char* text = message.utf8();
        messages_.emplace_back(text ? text : "");
        if (out_) *out_ << messages_.back() << '\n' << std::flush;
    }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::ostream* out_;
    std::vector<std::string> messages_;
};

/// Folders by key; an unknown key gives the empty string. The plug-in asks
/// for "exe" (the folder holding "pyscripts"), "macros" (where the error file
/// of a run goes) and "temp".
class KorKitDirService : public KorKitObject<KorKitDirService, IKorDirService> {
public:
    static constexpr const char* kClassName = "KorKitDirService";
    /// `folder` in UTF-8.
    void set(const std::string& key, const std::string& folder) {
        folders_[key] = KorWString::fromUtf8(folder.c_str());
    }
    const KorWString& getDirectory(const KorCString& key) override {
        auto found = folders_.find(key.c_str());
        return found == folders_.end() ? empty_ : found->second;
    }

private:
    std::map<std::string, KorWString> folders_;
    KorWString empty_;
};

/// Hands each failed check to a function (by default, one line on standard
/// error); execution goes on after it.
class KorKitAssertHandler : public KorKitObject<KorKitAssertHandler, IKorAssertHandlerCB> {
public:
    static constexpr const char* kClassName = "KorKitAssertHandler";
    using Handler = std::function<void(const char* expression, const char* file, int32_t line)>;
    KorKitAssertHandler() = default;
    explicit KorKitAssertHandler(Handler handler) : handler_(std::move(handler)) {}

    void onAssert(const char* expression, const char* file, int32_t line) override {
        ++count_;
        if (handler_)
            handler_(expression, file, line);
        else
            std::cerr << "failed check: " << expression << " (" << file << ":" << line << ")\n";
    }
    int count() const { return count_; }

private:
    Handler handler_;
    int count_ = 0;
};

/// Integer and string states by key, kept in memory: what the plug-in reads
/// of its settings ("Scripting/ShowScriptingConsole", ...) and the console
/// states the initializer registers. A registered integer state is kept
/// within its bounds; a state set before it is registered keeps its value.
class KorKitDataStore : public KorKitObject<KorKitDataStore, IDataStore> {
public:
    static constexpr const char* kClassName = "KorKitDataStore";
    /// `key` and `text` in UTF-8.
    void setInt(const std::string& key, int32_t value) { setIntState(KorCString(key.c_str()), value); }
    void setText(const std::string& key, const std::string& text) {
        setStringState(KorCString(key.c_str()), KorWString::fromUtf8(text.c_str()));
    }

    void beginGroup(const char*) override {}
    void setIntState(const KorCString& key, int32_t value) override {
        State& state = states_[key.c_str() ? key.c_str() : ""];
        if (state.isString) return;
        state.number = state.bounded && state.minimum <= state.maximum ? (value < state.minimum   ? state.minimum
                                                                          : value > state.maximum ? state.maximum
                                                                                                  : value)
                                                                       : value;
        ++state.changes;
    }
    void setStringState(const KorCString& key, const KorWString& value) override {
        State& state = states_[key.c_str() ? key.c_str() : ""];
        if (state.changes == 0 && !state.registered) state.isString = true;
        if (!state.isString) return;
        state.text = value;
        ++state.changes;
    }
    void registerIntState(const KorCString& key, int32_t defaultValue, int32_t minimum, int32_t maximum,
                          int32_t) override {
        auto found = states_.find(key.c_str() ? key.c_str() : "");
        const bool fresh = found == states_.end();
        State& state = fresh ? states_[key.c_str() ? key.c_str() : ""] : found->second;
        if (state.isString) return;
        state.registered = state.bounded = true;
        state.minimum = minimum;
        state.maximum = maximum;
        if (fresh) state.number = defaultValue;
    }
    bool hasState(const KorCString& key) override { return states_.count(key.c_str() ? key.c_str() : "") != 0; }
    int32_t stateCount() override { return static_cast<int32_t>(states_.size()); }
    void registerStringState(const KorCString& key, int32_t, const KorWString& defaultValue, int32_t) override {
        auto found = states_.find(key.c_str() ? key.c_str() : "");
        const bool fresh = found == states_.end();
        State& state = fresh ? states_[key.c_str() ? key.c_str() : ""] : found->second;
        if (!fresh && !state.isString) return;
        state.isString = state.registered = true;
        if (fresh) state.text = defaultValue;
    }
    void removeState(const KorCString& key) override { states_.erase(key.c_str() ? key.c_str() : ""); }
    int32_t changeCount(const KorCString& key) override {
        auto found = states_.find(key.c_str() ? key.c_str() : "");
        return found == states_.end() ? 0 : found->second.changes;
    }
    int32_t getInt(const KorCString& key, int32_t defaultValue) override {
        auto found = states_.find(key.c_str() ? key.c_str() : "");
        return found == states_.end() || found->second.isString ? defaultValue : found->second.number;
    }
    bool isIntState(const KorCString& key) override {
        auto found = states_.find(key.c_str() ? key.c_str() : "");
        return found != states_.end() && !found->second.isString;
    }
    bool isStringState(const KorCString& key) override {
        auto found = states_.find(key.c_str() ? key.c_str() : "");
        return found != states_.end() && found->second.isString;
    }
    KorWString getString(const KorCString& key, int32_t) override {
        auto found = states_.find(key.c_str() ? key.c_str() : "");
        return found == states_.end() || !found->second.isString ? KorWString() : found->second.text;
    }

private:
    struct State {
        bool isString = false;
        bool registered = false;
        bool bounded = false;
        int32_t number = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
        int32_t changes = 0;
        KorWString text;
    };
    // Looked up by the key's own bytes: the runtime reads settings on its
    // out-of-memory path, where a temporary string could not be made.
    std::map<std::string, State, std::less<>> states_;
};
