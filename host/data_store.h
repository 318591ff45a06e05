// data_store.h - the host's "IDataStore": integer and string application
// states by key.
//
// A state is an integer or a string state for good; a set of the other kind
// is ignored. Setting a key nobody registered creates the state (that is how
// settings such as "Advanced/python debug" arrive from the command line).
// Registering keeps a value that was set before and takes the new default,
// bounds and flags; an integer value is held within its bounds whenever
// minimum <= maximum. A string state's maximum length is kept for editors
// and not enforced: output texts arrive whole.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"

class HostDataStore final : public KorKitObject<HostDataStore, IDataStore> {
public:
    static constexpr const char* kClassName = "HostDataStore";
    /// Called on every set of a string state, after the value is stored
    /// (also when the text is unchanged: each output text counts).
    using StringHook = std::function<void(const std::string& key, const KorWString& value)>;

    void setStringHook(StringHook hook) { stringHook_ = std::move(hook); }
    /// The groups named by beginGroup, in order.
    const std::vector<std::string>& groups() const { return groups_; }

    void beginGroup(const char* group) override;
    void setIntState(const KorCString& key, int32_t value) override;
    void setStringState(const KorCString& key, const KorWString& value) override;
    void registerIntState(const KorCString& key, int32_t defaultValue, int32_t minimum, int32_t maximum,
                          int32_t flags) override;
    bool hasState(const KorCString& key) override;
    int32_t stateCount() override { return static_cast<int32_t>(states_.size()); }
    void registerStringState(const KorCString& key, int32_t maxLength, const KorWString& defaultValue,
                             int32_t flags) override;
    void removeState(const KorCString& key) override;
    /// The number of sets of that state since it came into being.
    int32_t changeCount(const KorCString& key) override;
    int32_t getInt(const KorCString& key, int32_t defaultValue) override;
    bool isIntState(const KorCString& key) override;
    bool isStringState(const KorCString& key) override;
    KorWString getString(const KorCString& key, int32_t flags) override;

    /// Whether the state was registered (not merely set).
    bool isRegistered(const std::string& key) const;
    /// The registration figures of an integer state, false when there is none.
    bool intBounds(const std::string& key, int32_t* minimum, int32_t* maximum) const;

private:
    enum class Kind { kInt, kString };
    struct State {
        Kind kind = Kind::kInt;
        bool registered = false;
        std::string group;
        int32_t intValue = 0;
        int32_t minimum = 0;
        int32_t maximum = -1;  // minimum > maximum: unbounded
        int32_t maxLength = 0;
        int32_t flags = 0;
        KorWString text;
        KorWString defaultText;
        int32_t changes = 0;
    };

    State* find(const KorCString& key);
    const State* find(const std::string& key) const;
    static int32_t bounded(const State& state, int32_t value);

    std::map<std::string, State, std::less<>> states_;
    std::vector<std::string> groups_;
    std::string currentGroup_;
    StringHook stringHook_;
};
