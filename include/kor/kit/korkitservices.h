// korkitservices.h - the host kit's ready services a plug-in asks for:
// "IScriptEngine" (script errors), "IKorDirService" (folders by key) and
// "IKorAssertHandlerCB" (failed checks).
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
#include "kor/services/ikordirservice.h"
#include "kor/services/iscriptengine.h"

/// Keeps every script error as UTF-8 and writes it to a stream (standard
/// error unless told otherwise; null writes nothing).
class KorKitScriptEngine : public KorKitObject<KorKitScriptEngine, IScriptEngine>,
                           public KorKitScriptEngineSlots {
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
